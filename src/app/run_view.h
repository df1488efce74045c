#pragma once
// What the self-test run needs from a front end. The window implements it with its controls; the
// terminal program implements it with lines of text. The run decides everything else.

#include <cstdint>
#include <string>

namespace zelta {

struct FailureReason;

class RunView {
 public:
  virtual ~RunView() = default;

  // cmdStartTest.
  virtual void SetStartEnabled(bool enabled) = 0;
  // All lamps grey, then the test panel repainted.
  virtual void ResetResultImages() = 0;
  // The caption of lblMsg (the run handles pending messages itself where it must).
  virtual void SetMessage(const std::string& text) = 0;
  // Whether chkItem<itemIndex> is ticked.
  virtual bool IsItemTicked(int itemIndex) = 0;
  // Top and Height of gbox<itemIndex>, Height of imgRunFlag, and moving imgRunFlag.
  virtual int GroupBoxTop(int itemIndex) = 0;
  virtual int GroupBoxHeight(int itemIndex) = 0;
  virtual int MarkerHeight() = 0;
  virtual void SetMarkerTop(int top) = 0;
  // Glyph 14 drawn into imgRunFlag, replacing what it showed (true), or its picture cleared
  // (false).
  virtual void SetMarkerShown(bool shown) = 0;
  // lblItem and lblItemHint.
  virtual void SetItemLabelsVisible(bool visible) = 0;
  virtual void SetItemLabels(const std::string& caption, const std::string& hint) = 0;
  // Green lamp into imgItem<N>Pass, or red lamp into imgItem<N>Fail.
  virtual void SetLamp(int itemIndex, bool passed) = 0;
  // TePanel1 hidden, messages handled once, shown again.
  virtual void RefreshTestPanel() = 0;
  // Modal boxes with one OK button.
  virtual void ShowError(const std::string& text) = 0;
  virtual void ShowWarning(const std::string& text) = 0;
  virtual void ShowInfo(const std::string& text) = 0;
  // chkSaveLog and logPath, read when the record is written.
  virtual bool SaveLogTicked() = 0;
  virtual std::string LogPath() = 0;

  // Progress for front ends that report it (the terminal); the window ignores them. Only ticked
  // items start; an item finishes only when its test ran (not when its tray preparation failed or
  // the run was stopped before it). seconds: from the start of the item to its verdict.
  virtual void ItemStarted(int /*itemIndex*/) {}
  virtual void ItemFinished(int /*itemIndex*/, bool /*passed*/, double /*seconds*/) {}
  // Why an item did not pass: before ItemFinished of a failed test, and before the run ends at
  // the item's failed tray step.
  virtual void ItemFailedBecause(int /*itemIndex*/, const FailureReason& /*reason*/) {}
  // Asked after every drive command and wait step; true ends the run early (the tray is loaded,
  // no record is written).
  virtual bool StopRequested() { return false; }
};

}  // namespace zelta
