/*
 * Supplies a run with its stored log path and log writer, and its caller with words for how it
 * ended. Text from outside the program goes through Printable before it is shown.
 */
#include "views/cli/run_report.h"

#include "app/failure_reason.h"
#include "app/operator_boxes.h"
#include "app/record/run_evidence.h"
#include "app/startup.h"
#include "util/os_info.h"
#include "views/cli/console.h"

namespace zelta::cli {

using Outcome = SelfTestRun::Outcome;

std::string StoredLogPath() {
  OSInfo osInfo;
  char buffer[OSInfo::kRegistryBufferSize] = {};
  if (!osInfo.ReadRegistryString("ZELTA", "LOG_PATH", buffer)) return {};
  return TrimLogPath(buffer, sizeof buffer);
}

RunRecordWriter LogRecordWriter(const LogTarget& target, OperatorBoxes& boxes) {
  // Both captures are references, so the writer must not be called once the target or the boxes
  // are gone.
  return [&target, &boxes](const RunResults& results) {
    LogWriteDetails details;
    const LogOutcome outcome = WriteTestLog(target, results.data(), kItemCount, boxes, &details);
    // A stored path, or one that leads through a link, may name another file than it seems to.
    if (outcome == LogOutcome::Written) {
      // Success names the file actually written, failure the path asked for. An outcome that is
      // not Written and has no reason shows nothing here.
      boxes.ShowInfo("Log record appended to " + Printable(details.file));
    } else if (!details.reason.empty()) {
      boxes.ShowError("Log file " + Printable(target.path) + ": " + Printable(details.reason));
    }
  };
}

const char* OutcomeName(Outcome outcome) {
  return EndedName(outcome);
}

// The first tray reason in the run's order wins; reasons from other steps are passed over.
std::string TrayFailureText(const SelfTestRun& run) {
  for (const std::optional<FailureReason>& reason : run.Reasons()) {
    if (reason && (reason->step == FailedStep::TrayOut || reason->step == FailedStep::TrayIn)) {
      // A system's error text might carry anything.
      return Printable(ReasonText(*reason));
    }
  }
  return {};
}

}  // namespace zelta::cli
