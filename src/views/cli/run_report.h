#pragma once
// What a run tells its caller: the names of its outcomes and the stored log path; shared by a run
// of one drive and runs of several.

#include <string>

#include "app/self_test_run.h"
#include "app/test_log.h"

namespace zelta {
class OperatorBoxes;
}

namespace zelta::cli {

// The path the window would log to: LOG_PATH without its surrounding blanks; empty when unset.
std::string StoredLogPath();
// The run's record, as the window writes it: into the target, problems told through the boxes
// (neither is copied: both outlive the run).
RunRecordWriter LogRecordWriter(const LogTarget& target, OperatorBoxes& boxes);

const char* OutcomeName(SelfTestRun::Outcome outcome);
// Why the run ended at an item's tray step, fit for a terminal; empty when it did not.
std::string TrayFailureText(const SelfTestRun& run);

}  // namespace zelta::cli
