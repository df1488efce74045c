/*
 * Runs the self-test on one drive cycle after cycle, until a count, a duration, a failed test or
 * an incomplete cycle ends the loop. Each cycle gets its own view and SelfTestRun, and its record
 * replaces the one before it. The exit code, the item counts and the log note build up over the
 * cycles instead; the counts and the note go into the last record after the loop, where an
 * overwrite can no longer lose them.
 */
#include "app/bench/run_cycles.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

#include "app/bench/duration.h"
#include "app/bench/exit_codes.h"
#include "app/bench/log_path.h"
#include "app/record/run_evidence.h"
#include "drive/drive_identity.h"
#include "util/hi_timer.h"

namespace zelta {

namespace {

using Outcome = SelfTestRun::Outcome;
using Stream = DriveRunView::Stream;

// "Cycle 2 of 5:", and with a duration how much of it is left ("Cycle 3, 1 h 12 min left:").
std::string CycleHeading(int cycle, const CycleSettings& cycles, double elapsed) {
  std::string text = "Cycle " + std::to_string(cycle);
  if (cycles.repeat > 0) text += " of " + std::to_string(cycles.repeat);
  if (cycles.durationSeconds > 0) {
    // At least one second is told, since a cycle may start with less: with 0.4 seconds left,
    // DurationText gets 1.0.
    text += ", " + DurationText(std::max(1.0, cycles.durationSeconds - elapsed)) + " left";
  }
  return text + ":";
}

bool AnyFailed(const SelfTestRun& run) {
  for (const std::uint8_t result : run.Results()) {
    if (result == 0) return true;
  }
  return false;
}

}  // namespace

CyclesResult RunCycles(AtapiDevice& device, int index, const std::array<bool, kItemCount>& ticked,
                       const LogTarget& log, const CycleSettings& cycles,
                       const EvidenceSettings& evidence, DriveRunView& view,
                       const DriveIdentity* known) {
  CyclesResult result;
  // "none-due" stands until the writer notes a record, so a run that never came to write one says
  // so.
  WrittenFile logged{log.path, "none-due", {}, 0};
  ItemCounts counts;
  int done = 0;
  std::optional<DriveIdentity> identity;
  if (known != nullptr) identity = *known;
  const RunRecord::Clock::time_point startedAt = RunRecord::Clock::now();
  const bool repeated = Repeated(cycles);
  // On the drive's own time line, as its waits are.
  HiTimer burnIn;
  burnIn.Start(true);
  bool timeRanOut = false;
  // With repeat at 0 or below there is no count to reach, and only the breaks in the body end the
  // loop.
  for (int cycle = 1; cycles.repeat <= 0 || cycle <= cycles.repeat; ++cycle) {
    if (repeated) {
      view.Tell(Stream::Progress, CycleHeading(cycle, cycles, burnIn.SecondsSinceStart()));
    }
    const std::unique_ptr<CycleView> cycleView = view.StartCycle(ticked);
    SelfTestRun run(device, *cycleView);
    // The serial number is read once, at the end of the first cycle that went past the item
    // check, before the ending's box and tray load, as the window reads it.
    const Outcome outcome = run.Run(LogRecordWriter(log, *cycleView, &logged), [&](Outcome ended) {
      // A known identity is kept as it is; as long as none is held, the next cycle's ending asks
      // again.
      if (!identity) identity = ReadIdentityAtEnd(device, index, ended);
    });
    cycleView->RunEnded(outcome, run);

    ++done;
    result.outcome = outcome;
    result.record = RecordRun(device, index, run, outcome, startedAt, evidence,
                              identity ? &*identity : nullptr);
    result.exitCode = WorstExitCode(result.exitCode, ExitCodeOf(outcome, run));
    // Counted before the breaks below, so the cycle that ends the run is in the totals too. An
    // item that neither passed nor failed adds to neither count.
    for (int itemIndex = 0; itemIndex < kItemCount; ++itemIndex) {
      const auto row = static_cast<std::size_t>(itemIndex);
      const ItemOutcome::Result verdict = result.record.items[row].result;
      if (verdict == ItemOutcome::Result::Passed) ++counts.passed[row];
      if (verdict == ItemOutcome::Result::Failed) ++counts.failed[row];
    }
    if (outcome != Outcome::Completed) break;
    if (cycles.untilFail && AnyFailed(run)) break;
    if (cycles.durationSeconds > 0 && burnIn.SecondsSinceStart() >= cycles.durationSeconds) {
      // The clock is named as the cause only when it cut cycles off. With repeat at 3, time that
      // runs out in cycle 2 sets this; in cycle 3 it stays false, and the loop ends by its own
      // count.
      timeRanOut = cycles.repeat <= 0 || cycle < cycles.repeat;
      if (timeRanOut) break;
    }
  }
  result.record.cycles = done;
  result.record.counts = counts;
  if (log.saveLog) {
    result.record.log = logged;
    // A lost record turns a 0 or a 2 into 3, but a drive at fault keeps its 1 and an interrupted
    // run its 130.
    if (logged.Lost()) result.exitCode = WorstExitCode(result.exitCode, kExitNotRecorded);
  }

  if (timeRanOut) {
    view.Tell(Stream::Progress, "The " + DurationText(cycles.durationSeconds) +
                                    " of --duration ran out during cycle " + std::to_string(done) +
                                    ".");
  }
  if (repeated) {
    view.Tell(Stream::Progress,
              "Counts after " + std::to_string(done) + (done == 1 ? " cycle:" : " cycles:"));
    for (int itemIndex = 0; itemIndex < kItemCount; ++itemIndex) {
      const auto row = static_cast<std::size_t>(itemIndex);
      if (!ticked[row]) continue;
      view.Tell(Stream::Progress, std::string(ItemAt(itemIndex).caption) + ": " +
                                      std::to_string(counts.passed[row]) + " passed, " +
                                      std::to_string(counts.failed[row]) + " failed");
    }
  }
  return result;
}

}  // namespace zelta
