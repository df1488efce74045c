#pragma once
// What a run tells its caller: the JSON object, the names of its outcomes and the exit code; shared
// by a run of one drive and runs of several.

#include <nlohmann/json.hpp>
#include <string>

#include "app/self_test_run.h"
#include "app/test_log.h"

namespace zelta {
class OperatorBoxes;
}

namespace zelta::cli {

class TerminalView;

// The path the window would log to: LOG_PATH without its surrounding blanks; empty when unset.
std::string StoredLogPath();
// The run's record, as the window writes it: into the target, problems told through the boxes
// (neither is copied: both outlive the run).
RunRecordWriter LogRecordWriter(const LogTarget& target, OperatorBoxes& boxes);

const char* OutcomeName(SelfTestRun::Outcome outcome);
nlohmann::ordered_json RunJson(const nlohmann::ordered_json& drive,
                               const nlohmann::ordered_json& items, const char* ended);
nlohmann::ordered_json ItemsJson(const SelfTestRun& run, const TerminalView& view);
int ExitCodeOf(SelfTestRun::Outcome outcome, const SelfTestRun& run);

}  // namespace zelta::cli
