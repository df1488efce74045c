/*
 * Repeats the self-test on one drive and sums up the cycles. RunCycles gives each cycle a new view
 * and a new run on the same device, then folds both into one CyclesResult: counts and the worst
 * exit code accumulate, while outcome and items are those of the last cycle. TickedItems works out
 * beforehand which items to run, and WithCounts adds the totals to a run's JSON.
 */
#include "cli/run_cycles.h"

#include <string>

#include "cli/console.h"
#include "cli/exit_codes.h"
#include "cli/live_board.h"
#include "cli/run_report.h"
#include "cli/several_runs.h"

namespace zelta::cli {

namespace {

using Json = nlohmann::ordered_json;
using Outcome = SelfTestRun::Outcome;

// With a shared board the line has to go through it, as the board also draws the live rows of
// other runs.
void Say(const TerminalSettings& settings, const std::string& text) {
  if (settings.board != nullptr) {
    settings.board->Print(settings.progress, settings.prefix + text);
  } else {
    WriteLine(settings.progress, settings.prefix + text);
  }
}

std::string CycleHeading(int cycle, const CycleSettings& cycles) {
  std::string text = "Cycle " + std::to_string(cycle);
  // With repeat 5 the second heading reads "Cycle 2 of 5:"; with repeat 0 it is just "Cycle 2:".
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

CyclesResult RunCycles(AtapiDevice& device, const TerminalSettings& settings, const LogTarget& log,
                       const CycleSettings& cycles, const ViewMaker& makeView) {
  CyclesResult result;
  const bool repeated = Repeated(cycles);
  // A repeat of 0 or less sets no upper limit; the loop then ends only through the breaks below.
  for (int cycle = 1; cycles.repeat <= 0 || cycle <= cycles.repeat; ++cycle) {
    if (repeated) Say(settings, CycleHeading(cycle, cycles));
    std::unique_ptr<TerminalView> view =
        makeView ? makeView(settings) : std::make_unique<TerminalView>(settings);
    SelfTestRun run(device, *view);
    const Outcome outcome = run.Run(LogRecordWriter(log, *view));
    view->Close(outcome == Outcome::Stopped ? "interrupted" : "");

    // The cycle is counted before the breaks, so one that failed or was interrupted is included.
    // With repeat 3 and untilFail, an item that passes in cycle 1 and fails in cycle 2 ends the
    // loop with cycles 2, 1 passed and 1 failed.
    ++result.cycles;
    result.outcome = outcome;
    result.items = ItemsJson(run, *view);
    result.exitCode = WorstExitCode(result.exitCode, ExitCodeOf(outcome, run));
    for (int itemIndex = 0; itemIndex < kItemCount; ++itemIndex) {
      const auto row = static_cast<std::size_t>(itemIndex);
      const ItemResult verdict = view->Records()[row].result;
      // An item that was not run adds to neither count, so the two need not sum to the number of
      // cycles.
      if (verdict == ItemResult::Passed) ++result.counts.passed[row];
      if (verdict == ItemResult::Failed) ++result.counts.failed[row];
    }
    if (outcome != Outcome::Completed) break;
    if (cycles.untilFail && AnyFailed(run)) break;
  }

  if (repeated) {
    Say(settings, "Counts after " + std::to_string(result.cycles) +
                      (result.cycles == 1 ? " cycle:" : " cycles:"));
    for (int itemIndex = 0; itemIndex < kItemCount; ++itemIndex) {
      const auto row = static_cast<std::size_t>(itemIndex);
      if (!settings.ticked[row]) continue;
      Say(settings, std::string(ItemAt(itemIndex).caption) + ": " +
                        std::to_string(result.counts.passed[row]) + " passed, " +
                        std::to_string(result.counts.failed[row]) + " failed");
    }
  }
  return result;
}

// Without an explicit choice every offered item is ticked. Otherwise the choice replaces the
// offer, and the first chosen item the drive does not offer is named in missing. On false, ticked
// may be only partly overwritten and should not be used.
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

Json CountsJson(const ItemCounts& counts) {
  Json list = Json::array();
  for (int itemIndex = 0; itemIndex < kItemCount; ++itemIndex) {
    const auto row = static_cast<std::size_t>(itemIndex);
    list.push_back({{"name", ItemAt(itemIndex).caption},
                    {"passed", counts.passed[row]},
                    {"failed", counts.failed[row]}});
  }
  return list;
}

Json WithCounts(Json run, const CyclesResult& result) {
  // The object is ordered, so new keys land after those the run already has.
  run["cycles"] = result.cycles;
  run["counts"] = CountsJson(result.counts);
  return run;
}

}  // namespace zelta::cli
