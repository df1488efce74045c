#pragma once
// What the self-test run tells a front end, as events: the run decides everything, the view only
// shows it. The window shows it with its controls (and places its own marker), the terminal with
// lines of text.

#include <optional>
#include <string>

#include "app/failure_reason.h"
#include "app/operator_boxes.h"

namespace zelta {

// What the run knows of an item whose test ran.
struct ItemReport {
  bool passed = false;
  // From the start of the item to its verdict.
  double seconds = 0.0;
  // Why it did not pass, when something tells why.
  std::optional<FailureReason> reason;
};

class RunView : public OperatorBoxes {
 public:
  // cmdStartTest: disabled while the run uses the drive.
  virtual void SetStartEnabled(bool enabled) = 0;
  // All lamps grey, then the test panel repainted.
  virtual void ResetResultImages() = 0;
  // The status text (lblMsg); the run has pending messages handled itself where it must.
  virtual void SetMessage(const std::string& text) = 0;
  // The run has come to an item's row, ticked or not: the marker goes beside that row.
  virtual void StepTo(int itemIndex) = 0;
  // A blink phase of the marker: glyph 14 shown (replacing what it showed), or the picture
  // cleared.
  virtual void SetMarkerShown(bool shown) = 0;
  // A ticked item starts: it is named by its caption and hint (lblItem, lblItemHint).
  virtual void ItemStarted(int itemIndex) = 0;
  // An item's test gave its verdict (its green or red lamp). Only ticked items finish, and only
  // when their test ran: not when their tray preparation failed or the run stopped before it.
  virtual void ItemFinished(int itemIndex, const ItemReport& report) = 0;
  // TePanel1 hidden, messages handled once, shown again.
  virtual void RefreshTestPanel() = 0;
  // Every ticked item ran: the item's names go. The caller's log record and the completion box
  // follow.
  virtual void RunCompleted() = 0;

  // Whether chkItem<itemIndex> is ticked.
  virtual bool IsItemTicked(int itemIndex) = 0;
  // Asked after every drive command and wait step; true ends the run early (the tray is loaded,
  // no record is written).
  virtual bool StopRequested() { return false; }
};

}  // namespace zelta
