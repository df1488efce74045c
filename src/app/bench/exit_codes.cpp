#include "app/bench/exit_codes.h"

#include <algorithm>
#include <cstdint>

namespace zelta {

using Outcome = SelfTestRun::Outcome;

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

int WorstExitCode(int a, int b) {
  if (a == kExitInterrupted || b == kExitInterrupted) return kExitInterrupted;
  // A drive at fault is what the bench must act on, even beside a drive that was not tested.
  if (a == kExitDriveFault || b == kExitDriveFault) return kExitDriveFault;
  return std::max(a, b);
}

int DriveRunExitCode(int worstOfCycles, bool removed, bool timedOut) {
  // Not the drive's fault, and not the operator's Ctrl-C: its test was not made.
  if (removed) return kExitNotMade;
  // A drive that does not answer is at fault, whatever else its cycles said.
  return timedOut ? kExitDriveFault : worstOfCycles;
}

int WatchExitCode(bool anyRun, int worstOfRuns, bool interrupted) {
  if (anyRun) return worstOfRuns;
  return interrupted ? kExitInterrupted : kExitNotMade;
}

}  // namespace zelta
