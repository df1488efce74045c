#pragma once
// What zelta-cli tells the shell that ran it, and how a bench of drives comes to that code: decided
// here once for a run of one drive, runs of several and the watch.

#include "app/self_test_run.h"

namespace zelta {

inline constexpr int kExitPassed = 0;      // every offered item passed (or nothing to run)
inline constexpr int kExitDriveFault = 1;  // the drive is at fault: a test failed, the tray
inline constexpr int kExitTestFailed = kExitDriveFault;
inline constexpr int kExitNotMade = 2;   // nothing tested: no drive, unsupported drive, no feature,
                                         // no item offered, the drive taken out during its run
inline constexpr int kExitUsage = 64;    // bad arguments, bad scenario, unwritable trace
inline constexpr int kExitIoError = 74;  // report: a file that cannot be written
inline constexpr int kExitInterrupted = 130;  // Ctrl-C during a run

// One cycle of a drive's run, as it ended: 1 when the drive is at fault (a test failed, the tray
// did not move), 2 when nothing could be tested, 130 when interrupted.
int ExitCodeOf(SelfTestRun::Outcome outcome, const SelfTestRun& run);

// The code of several runs (cycles, drives): interrupted over everything, then 1 over 2 over 0.
int WorstExitCode(int a, int b);

// A drive's run over all its cycles: a drive taken out during its run was not tested, whatever
// its cycles said.
int DriveRunExitCode(int worstOfCycles, bool removed);

// The watch: the worst of its runs; with no run at all, 2 (130 when Ctrl-C ended it).
int WatchExitCode(bool anyRun, int worstOfRuns, bool interrupted);

}  // namespace zelta
