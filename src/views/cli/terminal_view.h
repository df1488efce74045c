#pragma once
// The run's view for a terminal: a line per item, rewritten in place while the item runs when a
// person watches, or plain lines (for pipes, files and scripts) otherwise.

#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/bench/bench_view.h"
#include "app/bench/verdict_table.h"
#include "app/self_test_items.h"
#include "util/hi_timer.h"

namespace zelta::cli {

class LiveBoard;

enum class ItemResult { NotRun, Passed, Failed };

struct ItemRecord {
  ItemResult result = ItemResult::NotRun;
  double seconds = 0.0;
};

struct TerminalSettings {
  std::FILE* progress = stdout;  // item lines, status texts and the completion box
  std::FILE* errors = stderr;    // error and warning boxes
  bool live = false;             // rewrite the current line (a terminal)
  bool colour = false;
  std::array<bool, kItemCount> ticked{};  // by itemIndex
  // One of several runs: every line starts with the drive, and on a terminal the live line is a
  // row of a board that the runs share.
  std::string prefix;
  LiveBoard* board = nullptr;
  std::size_t boardRow = 0;
};

// A line on the stream, starting with the settings' prefix: above the board when the runs share
// one, else a plain line.
void PrintLine(const TerminalSettings& settings, std::FILE* stream, const std::string& text);
// The verdicts of a bench's runs at its end, after an empty line; nothing without a run.
void PrintVerdicts(std::FILE* stream, const std::vector<DriveVerdict>& verdicts);

class TerminalView : public CycleView {
 public:
  explicit TerminalView(TerminalSettings settings);

  // By itemIndex, as the run reported them.
  const std::array<ItemRecord, kItemCount>& Records() const { return records_; }
  // Ends a line the run left open; with a reason, the open item is closed with it.
  void Close(const std::string& reason);
  // Close, with "interrupted" or why the tray failed.
  void RunEnded(SelfTestRun::Outcome outcome, const SelfTestRun& run) override;

  void SetStartEnabled(bool /*enabled*/) override {}
  void ResetResultImages() override {}
  void SetMessage(const std::string& text) override;
  // The item lines say where the run is; there is no marker to move.
  void StepTo(int /*itemIndex*/) override {}
  void SetMarkerShown(bool shown) override;
  void ItemStarted(int itemIndex) override;
  void ItemFinished(int itemIndex, const ItemReport& report) override;
  void RefreshTestPanel() override {}
  void RunCompleted() override {}
  bool IsItemTicked(int itemIndex) override;
  void ShowError(const std::string& text) override;
  void ShowWarning(const std::string& text) override;
  void ShowInfo(const std::string& text) override;
  bool StopRequested() override;

 private:
  void Plain(const std::string& text);
  void Emit(std::FILE* stream, const std::string& text);
  void DrawLive();
  void ClearLive();
  std::string Verdict(const char* word, const char* colour) const;

  TerminalSettings settings_;
  std::array<ItemRecord, kItemCount> records_{};
  int activeItem_ = -1;
  std::string status_;
  unsigned spinner_ = 0;
  std::size_t liveWidth_ = 0;
  HiTimer itemTimer_;
};

// One drive's run in the terminal: its lines, and a TerminalView for each cycle.
class TerminalDriveView : public DriveRunView {
 public:
  explicit TerminalDriveView(TerminalSettings settings) : settings_(std::move(settings)) {}

  void Tell(Stream stream, const std::string& text) override;
  std::unique_ptr<CycleView> StartCycle(const std::array<bool, kItemCount>& ticked) override;
  void HistoryNotKept(const std::string& warning) override;

 private:
  TerminalSettings settings_;
};

}  // namespace zelta::cli
