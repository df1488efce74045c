#pragma once
// The three modal boxes with one OK button through which the run and the log writer speak to the
// operator; each returns when the operator has closed it.

#include <string>

namespace zelta {

class OperatorBoxes {
 public:
  virtual ~OperatorBoxes() = default;

  virtual void ShowError(const std::string& text) = 0;
  virtual void ShowWarning(const std::string& text) = 0;
  virtual void ShowInfo(const std::string& text) = 0;
};

}  // namespace zelta
