#pragma once
// The run's view for a terminal: a line per item, rewritten in place while the item runs when a
// person watches, or plain lines (for pipes, files and scripts) otherwise.

#include <array>
#include <cstdio>
#include <string>

#include "app/run_view.h"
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
  bool saveLog = false;
  std::string logPath;
  // One of several runs: every line starts with the drive, and on a terminal the live line is a
  // row of a board that the runs share.
  std::string prefix;
  LiveBoard* board = nullptr;
  std::size_t boardRow = 0;
};

class TerminalView : public RunView {
 public:
  explicit TerminalView(TerminalSettings settings);

  // By itemIndex, as the run reported them.
  const std::array<ItemRecord, kItemCount>& Records() const { return records_; }
  // Ends a line the run left open; with a reason, the open item is closed with it.
  void Close(const std::string& reason);
  // Why the run ended at the open item's tray step; empty when it did not.
  std::string TrayFailure() const { return activeItem_ >= 0 ? pendingReason_ : std::string(); }

  void SetStartEnabled(bool /*enabled*/) override {}
  void ResetResultImages() override {}
  void SetMessage(const std::string& text) override;
  bool IsItemTicked(int itemIndex) override;
  // The window's layout, so that the run's arithmetic sees what it expects.
  int GroupBoxTop(int itemIndex) override { return 12 + 26 * itemIndex; }
  int GroupBoxHeight(int /*itemIndex*/) override { return 33; }
  int MarkerHeight() override { return 16; }
  void SetMarkerTop(int /*top*/) override {}
  void SetMarkerShown(bool shown) override;
  void SetItemLabelsVisible(bool /*visible*/) override {}
  void SetItemLabels(const std::string& /*caption*/, const std::string& /*hint*/) override {}
  void SetLamp(int /*itemIndex*/, bool /*passed*/) override {}
  void RefreshTestPanel() override {}
  void ShowError(const std::string& text) override;
  void ShowWarning(const std::string& text) override;
  void ShowInfo(const std::string& text) override;
  bool SaveLogTicked() override { return settings_.saveLog; }
  std::string LogPath() override { return settings_.logPath; }
  void ItemStarted(int itemIndex) override;
  void ItemFinished(int itemIndex, bool passed, double seconds) override;
  void ItemFailedBecause(int itemIndex, const FailureReason& reason) override;
  bool StopRequested() override;

 private:
  void Plain(const std::string& text);
  void Emit(std::FILE* stream, const std::string& text);
  void DrawLive();
  void ClearLive();
  std::string Verdict(const char* word, const char* colour) const;

  TerminalSettings settings_;
  std::array<ItemRecord, kItemCount> records_{};
  std::string pendingReason_;  // why the open item did not pass
  int activeItem_ = -1;
  std::string status_;
  unsigned spinner_ = 0;
  std::size_t liveWidth_ = 0;
  HiTimer itemTimer_;
};

}  // namespace zelta::cli
