/*
 * Runs a drive's self-test once or in cycles and folds the cycles into one result. Each cycle gets
 * a fresh view and run; its record replaces the one before, while the counts, the exit code and
 * the identity carry over. The totals go into the record after the last cycle.
 */
#include "views/cli/run_cycles.h"

#include <optional>
#include <string>

#include "app/record/run_evidence.h"
#include "drive/drive_identity.h"
#include "views/cli/console.h"
#include "views/cli/exit_codes.h"
#include "views/cli/live_board.h"
#include "views/cli/run_report.h"
#include "views/cli/several_runs.h"

namespace zelta::cli {

namespace {

using Outcome = SelfTestRun::Outcome;

// With a board on the terminal the text has to go through it: a direct write would move the cursor
// away from where the board expects it.
void Say(const TerminalSettings& settings, const std::string& text) {
  if (settings.board != nullptr) {
    settings.board->Print(settings.progress, settings.prefix + text);
  } else {
    WriteLine(settings.progress, settings.prefix + text);
  }
}

// Gives "Cycle 2 of 5:" with a limit of five, and "Cycle 2:" when repeat is 0.
std::string CycleHeading(int cycle, const CycleSettings& cycles) {
  std::string text = "Cycle " + std::to_string(cycle);
  if (cycles.repeat > 0) text += " of " + std::to_string(cycles.repeat);
  return text + ":";
}

bool AnyFailed(const SelfTestRun& run) {
  for (const std::uint8_t result : run.Results()) {
    if (result == 0) return true;
  }
  return false;
}

}  // namespace

CyclesResult RunCycles(AtapiDevice& device, int index, const TerminalSettings& settings,
                       const LogTarget& log, const CycleSettings& cycles,
                       const EvidenceSettings& evidence, const ViewMaker& makeView) {
  CyclesResult result;
  ItemCounts counts;
  int done = 0;
  std::optional<DriveIdentity> identity;
  const RunRecord::Clock::time_point startedAt = RunRecord::Clock::now();
  const bool repeated = Repeated(cycles);
  // A repeat of 0 or less sets no limit, so the loop then ends only through one of the breaks
  // below.
  for (int cycle = 1; cycles.repeat <= 0 || cycle <= cycles.repeat; ++cycle) {
    if (repeated) Say(settings, CycleHeading(cycle, cycles));
    std::unique_ptr<TerminalView> view =
        makeView ? makeView(settings) : std::make_unique<TerminalView>(settings);
    SelfTestRun run(device, *view);
    // The writer keeps references to log and the view, both of which outlive this call.
    const Outcome outcome = run.Run(LogRecordWriter(log, *view));
    view->Close(outcome == Outcome::Stopped ? "interrupted" : TrayFailureText(run));

    ++done;
    // A null identity in the first cycle has RecordRun supply one; later cycles hand that one back
    // in. The start time is the same for all, so the record spans the whole series.
    result.outcome = outcome;
    // The identity is read once, after the first cycle's own commands.
    result.record = RecordRun(device, index, run, outcome, startedAt, evidence,
                              identity ? &*identity : nullptr);
    if (!identity) identity = result.record.identity;
    // The worst code is kept, so a failure in cycle 2 of 3 still shows after a third cycle that
    // passes.
    result.exitCode = WorstExitCode(result.exitCode, ExitCodeOf(outcome, run));
    for (int itemIndex = 0; itemIndex < kItemCount; ++itemIndex) {
      const auto row = static_cast<std::size_t>(itemIndex);
      const ItemOutcome::Result verdict = result.record.items[row].result;
      // A result that is neither passed nor failed counts on neither side, so the two numbers can
      // add up to less than the cycles made.
      if (verdict == ItemOutcome::Result::Passed) ++counts.passed[row];
      if (verdict == ItemOutcome::Result::Failed) ++counts.failed[row];
    }
    // Tested after the counting, so a cycle that was cut short is still included in done and in
    // the counts.
    if (outcome != Outcome::Completed) break;
    if (cycles.untilFail && AnyFailed(run)) break;
  }
  result.record.cycles = done;
  result.record.counts = counts;

  if (repeated) {
    Say(settings, "Counts after " + std::to_string(done) + (done == 1 ? " cycle:" : " cycles:"));
    for (int itemIndex = 0; itemIndex < kItemCount; ++itemIndex) {
      const auto row = static_cast<std::size_t>(itemIndex);
      if (!settings.ticked[row]) continue;
      Say(settings, std::string(ItemAt(itemIndex).caption) + ": " +
                        std::to_string(counts.passed[row]) + " passed, " +
                        std::to_string(counts.failed[row]) + " failed");
    }
  }
  return result;
}

// Starts from the offered items and, when some were named, overwrites each row with the operator's
// choice. With items 0 and 1 offered, naming 0 ticks that one alone; naming 2 returns false, with
// *ticked only partly rewritten.
bool TickedItems(const std::array<bool, kItemCount>& offered, const Options& options,
                 std::array<bool, kItemCount>* ticked, std::string* missing) {
  *ticked = offered;
  if (!options.itemsChosen) return true;
  for (int itemIndex = 0; itemIndex < kItemCount; ++itemIndex) {
    const auto row = static_cast<std::size_t>(itemIndex);
    if (options.items[row] && !offered[row]) {
      *missing = ItemAt(itemIndex).caption;
      return false;
    }
    (*ticked)[row] = options.items[row];
  }
  return true;
}

}  // namespace zelta::cli
