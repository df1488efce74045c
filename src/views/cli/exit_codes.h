#pragma once
// What zelta-cli tells the shell that ran it.

namespace zelta::cli {

inline constexpr int kExitPassed = 0;      // every offered item passed (or nothing to run)
inline constexpr int kExitDriveFault = 1;  // the drive is at fault: a test failed, the tray
inline constexpr int kExitTestFailed = kExitDriveFault;
inline constexpr int kExitNotMade = 2;   // nothing tested: no drive, unsupported drive, no feature,
                                         // no item offered
inline constexpr int kExitUsage = 64;    // bad arguments, bad scenario, unwritable trace
inline constexpr int kExitIoError = 74;  // report: a file that cannot be written
inline constexpr int kExitInterrupted = 130;  // Ctrl-C during a run

}  // namespace zelta::cli
