#pragma once
// What zelta-cli tells the shell that ran it, and how a bench of drives comes to that code: decided
// here once for a run of one drive, runs of several and the watch.

#include "app/self_test_run.h"

namespace zelta {

inline constexpr int kExitPassed = 0;      // every offered item passed (or nothing to run)
inline constexpr int kExitDriveFault = 1;  // the drive is at fault: a test failed, the tray
inline constexpr int kExitTestFailed = kExitDriveFault;
inline constexpr int kExitNotMade = 2;  // nothing tested: no drive, unsupported drive, no feature,
                                        // no item offered, the drive taken out during its run
inline constexpr int kExitNotRecorded = 3;  // tested, but a log record or the trace was not written
inline constexpr int kExitUsage = 64;       // bad arguments, bad scenario, unwritable trace
inline constexpr int kExitNoMemory = 71;    // history, report: the system ran out of memory
inline constexpr int kExitIoError = 74;  // history, report: a file that cannot be read or written
inline constexpr int kExitInterrupted = 130;  // Ctrl-C during a run (128 + SIGINT, as a shell says)
inline constexpr int kExitHungUp = 129;       // the terminal went away: SIGHUP, a console closed
inline constexpr int kExitTerminated = 143;   // asked to end: SIGTERM, a logoff, a shutdown

// One cycle of a drive's run, as it ended: 1 when the drive is at fault (a test failed, the tray
// did not move), 2 when nothing could be tested, 130 when interrupted.
int ExitCodeOf(SelfTestRun::Outcome outcome, const SelfTestRun& run);

// The code of several runs (cycles, drives): interrupted over everything, then 1 over 3 over 2 over
// 0: a drive at fault first, then evidence that was lost.
int WorstExitCode(int a, int b);

// A drive's run over all its cycles: a drive taken out during its run was not tested, and one that
// left a command unanswered is at fault, whatever its cycles said.
int DriveRunExitCode(int worstOfCycles, bool removed, bool timedOut);

// The watch: the worst of its runs; with no run at all, 2 (130 when Ctrl-C ended it).
int WatchExitCode(bool anyRun, int worstOfRuns, bool interrupted);

}  // namespace zelta
