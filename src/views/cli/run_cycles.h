#pragma once
// A drive's run, once or over and over (--repeat, --until-fail), with the passes and fails of each
// item counted over the cycles. Shared by a run of one drive, runs of several and the watch.

#include <array>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>

#include "app/record/run_record.h"
#include "app/self_test_items.h"
#include "app/self_test_run.h"
#include "app/test_log.h"
#include "views/cli/cli_options.h"
#include "views/cli/run_evidence.h"
#include "views/cli/terminal_view.h"

namespace zelta {
class AtapiDevice;
}

namespace zelta::cli {

struct CycleSettings {
  int repeat = 1;          // cycles at most; 0 with untilFail: no limit
  bool untilFail = false;  // stop after the first cycle with a failed test
};

// Whether the operator asked for more than the one run the window makes.
inline bool Repeated(const CycleSettings& cycles) {
  return cycles.repeat != 1 || cycles.untilFail;
}

struct CyclesResult {
  SelfTestRun::Outcome outcome = SelfTestRun::Outcome::Completed;  // of the last cycle
  // From the first cycle's start to the last one's end: the last cycle's items, the cycles and
  // their counts, the drive's identity read after the first cycle.
  RunRecord record;
  int exitCode = 0;  // the worst over the cycles
};

inline CycleSettings CyclesOf(const Options& options) {
  return {options.repeat, options.untilFail};
}

// The items a run ticks: those the drive offers, or with --items the ones named. False, with
// *missing the caption of the first named item the drive does not offer, when one is not offered.
bool TickedItems(const std::array<bool, kItemCount>& offered, const Options& options,
                 std::array<bool, kItemCount>* ticked, std::string* missing);
inline constexpr char kNotOfferedEnded[] = "item-not-offered";

// Makes the view of one cycle; the default is a TerminalView.
using ViewMaker = std::function<std::unique_ptr<TerminalView>(const TerminalSettings&)>;

// Runs the cycles on the current drive of device, each cycle exactly as a press of Start. Ends
// after the cycles asked for, at the first cycle that did not complete (tray failure, stop), or
// with untilFail at the first cycle with a failed test. Repeated, each cycle is announced and the
// counts are printed at the end.
// log: where each complete cycle's record goes; index: the drive's, as the record names it. The
// run's history line is the caller's, kept once the record is complete.
CyclesResult RunCycles(AtapiDevice& device, int index, const TerminalSettings& settings,
                       const LogTarget& log, const CycleSettings& cycles,
                       const EvidenceSettings& evidence, const ViewMaker& makeView = nullptr);

}  // namespace zelta::cli
