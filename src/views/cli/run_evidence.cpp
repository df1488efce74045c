/*
 * Turns the command line's options into evidence settings, keeps a finished run in the history and
 * maps its outcome to an exit code.
 */
#include "views/cli/run_evidence.h"

#include "app/record/history.h"
#include "views/cli/console.h"
#include "views/cli/exit_codes.h"

namespace zelta::cli {

using Outcome = SelfTestRun::Outcome;

CliEvidence EvidenceFrom(const Options& options) {
  CliEvidence evidence;
  evidence.settings.operatorName = options.operatorName;
  evidence.settings.asset = options.asset;
  evidence.keepHistory = !options.noHistory;
  return evidence;
}

// A history that cannot be written costs a warning and no more: nothing is returned, so the run's
// exit code stays as it was.
void KeepRun(const RunRecord& run, const CliEvidence& evidence, std::FILE* errors) {
  if (!evidence.keepHistory) return;
  const std::string warning = KeepInHistory(run);
  if (!warning.empty()) WriteLine(errors, Printable(warning));
}

// In a completed run a single result of 0 is enough for kExitTestFailed. A run with nothing ticked
// leaves the switch and gets kExitNotMade.
int ExitCodeOf(Outcome outcome, const SelfTestRun& run) {
  switch (outcome) {
    case Outcome::Completed:
      for (const std::uint8_t result : run.Results()) {
        if (result == 0) return kExitTestFailed;
      }
      return kExitPassed;
    case Outcome::TrayOutFailed:
    case Outcome::TrayInFailed:
      return kExitDriveFault;
    case Outcome::Stopped:
      return kExitInterrupted;
    case Outcome::NothingTicked:
      break;
  }
  return kExitNotMade;
}

}  // namespace zelta::cli
