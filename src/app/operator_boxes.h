#pragma once
// The three modal boxes with one OK button through which the run and the log writer speak to the
// operator; each returns when the operator has closed it.

#include <string>
#include <utility>
#include <vector>

namespace zelta {

class OperatorBoxes {
 public:
  virtual ~OperatorBoxes() = default;

  virtual void ShowError(const std::string& text) = 0;
  virtual void ShowWarning(const std::string& text) = 0;
  virtual void ShowInfo(const std::string& text) = 0;
};

// Boxes held back, to be shown later in the order they came: something must be done before the
// operator is kept waiting.
class HeldBoxes : public OperatorBoxes {
 public:
  void ShowError(const std::string& text) override {
    held_.emplace_back(&OperatorBoxes::ShowError, text);
  }
  void ShowWarning(const std::string& text) override {
    held_.emplace_back(&OperatorBoxes::ShowWarning, text);
  }
  void ShowInfo(const std::string& text) override {
    held_.emplace_back(&OperatorBoxes::ShowInfo, text);
  }

  void ShowOn(OperatorBoxes& boxes) {
    for (const auto& [show, text] : std::exchange(held_, {})) (boxes.*show)(text);
  }

 private:
  std::vector<std::pair<void (OperatorBoxes::*)(const std::string&), std::string>> held_;
};

}  // namespace zelta
