#pragma once
// A RunView that records every call as one line of text, in order, with the form's geometry.

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "app/run_view.h"

namespace zelta::testing {

class FakeRunView : public RunView {
 public:
  FakeRunView() { ticked.fill(true); }

  // What the operator set up.
  std::array<bool, 7> ticked{};
  bool saveLog = false;
  std::string logPath;
  // Asked after every drive command and wait step; may look at the calls so far.
  std::function<bool(const FakeRunView&)> stopWhen;

  // Tells the time of each call, when set.
  std::function<double()> clock;

  // What the run did.
  std::vector<std::string> calls;
  std::vector<double> times;  // of each call, when a clock is set
  bool startEnabled = true;
  std::string message;
  bool markerShown = false;
  int markerTop = -1;
  bool labelsVisible = false;
  std::string caption;
  std::string hint;
  std::array<int, 7> lamps{};  // 0 grey, 1 green, -1 red

  void SetStartEnabled(bool enabled) override {
    startEnabled = enabled;
    Record(enabled ? "start on" : "start off");
  }
  void ResetResultImages() override {
    lamps.fill(0);
    Record("reset lamps");
  }
  void SetMessage(const std::string& text) override {
    message = text;
    Record("message " + text);
  }
  bool IsItemTicked(int itemIndex) override { return ticked.at(static_cast<size_t>(itemIndex)); }
  int GroupBoxTop(int itemIndex) override { return 12 + 26 * itemIndex; }
  int GroupBoxHeight(int) override { return 33; }
  int MarkerHeight() override { return 16; }
  void SetMarkerTop(int top) override {
    markerTop = top;
    Record("marker top " + std::to_string(top));
  }
  void SetMarkerShown(bool shown) override {
    markerShown = shown;
    Record(shown ? "marker shown" : "marker cleared");
  }
  void SetItemLabelsVisible(bool visible) override {
    labelsVisible = visible;
    Record(visible ? "labels shown" : "labels hidden");
  }
  void SetItemLabels(const std::string& newCaption, const std::string& newHint) override {
    caption = newCaption;
    hint = newHint;
    Record("labels " + newCaption + " / " + newHint);
  }
  void SetLamp(int itemIndex, bool passed) override {
    lamps.at(static_cast<size_t>(itemIndex)) = passed ? 1 : -1;
    Record("lamp " + std::to_string(itemIndex) + (passed ? " pass" : " fail"));
  }
  void RefreshTestPanel() override { Record("refresh"); }
  void ShowError(const std::string& text) override { Record("error " + text); }
  void ShowWarning(const std::string& text) override { Record("warning " + text); }
  void ShowInfo(const std::string& text) override { Record("info " + text); }
  bool SaveLogTicked() override { return saveLog; }
  std::string LogPath() override { return logPath; }
  void ItemStarted(int itemIndex) override { Record("item " + std::to_string(itemIndex)); }
  void ItemFinished(int itemIndex, bool passed, double) override {
    Record("item " + std::to_string(itemIndex) + (passed ? " passed" : " failed"));
  }
  bool StopRequested() override { return stopWhen && stopWhen(*this); }

  int Count(const std::string& call) const {
    return static_cast<int>(std::count(calls.begin(), calls.end(), call));
  }
  // Position of the first call equal to the text, or -1.
  int IndexOf(const std::string& call, int from = 0) const {
    for (size_t i = static_cast<size_t>(from); i < calls.size(); ++i) {
      if (calls[i] == call) return static_cast<int>(i);
    }
    return -1;
  }
  // The calls that start with the prefix, in order.
  std::vector<std::string> Matching(const std::string& prefix) const {
    std::vector<std::string> found;
    for (const std::string& call : calls) {
      if (call.rfind(prefix, 0) == 0) found.push_back(call);
    }
    return found;
  }

 private:
  void Record(std::string call) {
    calls.push_back(std::move(call));
    times.push_back(clock ? clock() : 0.0);
  }
};

}  // namespace zelta::testing
