#pragma once
// A RunView that records every event as one line of text, in order, as the window would show it.

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "app/item_rows.h"
#include "app/run_view.h"
#include "app/self_test_items.h"
#include "app/self_test_run.h"
#include "app/test_log.h"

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
  // Where the window would put its marker.
  void StepTo(int itemIndex) override {
    markerTop = item_rows::RunMarkerTop(itemIndex);
    Record("marker top " + std::to_string(markerTop));
  }
  void SetMarkerShown(bool shown) override {
    markerShown = shown;
    Record(shown ? "marker shown" : "marker cleared");
  }
  // What the window shows when an item starts: its labels, naming it.
  void ItemStarted(int itemIndex) override {
    Record("item " + std::to_string(itemIndex));
    labelsVisible = true;
    Record("labels shown");
    caption = ItemAt(itemIndex).caption;
    hint = ItemAt(itemIndex).hint;
    Record("labels " + caption + " / " + hint);
  }
  void ItemFinished(int itemIndex, const ItemReport& report) override {
    lamps.at(static_cast<size_t>(itemIndex)) = report.passed ? 1 : -1;
    Record("lamp " + std::to_string(itemIndex) + (report.passed ? " pass" : " fail"));
    Record("item " + std::to_string(itemIndex) + (report.passed ? " passed" : " failed"));
  }
  void RefreshTestPanel() override { Record("refresh"); }
  void RunCompleted() override {
    labelsVisible = false;
    Record("labels hidden");
  }
  void ShowError(const std::string& text) override { Record("error " + text); }
  void ShowWarning(const std::string& text) override { Record("warning " + text); }
  void ShowInfo(const std::string& text) override { Record("info " + text); }
  bool StopRequested() override { return stopWhen && stopWhen(*this); }

  // The run's caller's part: the record into logPath when Save Log is ticked, problems told
  // through this view's boxes.
  LogTarget Target() const { return {saveLog, logPath}; }
  RunRecordWriter RecordWriter() {
    return [this](const RunResults& results) {
      WriteTestLog(Target(), results.data(), kItemCount, *this);
    };
  }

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
