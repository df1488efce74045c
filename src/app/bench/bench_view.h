#pragma once
// What one drive's run at the bench tells its front end: lines about the drive, and a view of each
// cycle's run (its events, then its end). The terminal shows them as lines; a window could show
// them with its controls.

#include <array>
#include <memory>
#include <string>

#include "app/run_view.h"
#include "app/self_test_items.h"
#include "app/self_test_run.h"

namespace zelta {

// The view of one cycle: the run's events (RunView), then how the run ended.
class CycleView : public RunView {
 public:
  // The cycle's run is over, whatever its outcome: an item it left open is closed, saying why.
  virtual void RunEnded(SelfTestRun::Outcome outcome, const SelfTestRun& run) = 0;
};

class DriveRunView {
 public:
  enum class Stream { Progress, Errors };

  virtual ~DriveRunView() = default;

  // A line about this drive: how its run stands (Progress), or why it went wrong (Errors).
  virtual void Tell(Stream stream, const std::string& text) = 0;
  // The view of the next cycle's run, which ticks these items (by itemIndex).
  virtual std::unique_ptr<CycleView> StartCycle(const std::array<bool, kItemCount>& ticked) = 0;
  // The run's history line could not be kept: the warning to show.
  virtual void HistoryNotKept(const std::string& warning) = 0;
};

}  // namespace zelta
