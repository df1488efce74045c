#pragma once
// run --all and run with --drive given more than once: each chosen drive tested at the same time,
// on a session and a thread of its own, each exactly as a run of that drive alone.

#include <cstdio>
#include <functional>
#include <string>

#include "views/cli/cli_options.h"

namespace zelta {
struct DriveInfo;
}

namespace zelta::cli {

class CliSession;

int RunSeveralDrives(const CliSession& session, const Options& options);

// Where a drive's log record goes when several drives are tested: "{drive}" in the pattern becomes
// the drive's index; a pattern without it gets "-drive<index>" before the file name's extension.
std::string LogPathForDrive(const std::string& pattern, int index);
// The same with a name for the drive in place of its index.
std::string LogPathForDrive(const std::string& pattern, const std::string& name);

// The start of every line of a drive among several: its address and letter ("1-0-1-0 E:").
std::string DriveLabel(const DriveInfo& info);

// Runs one drive's test on its thread: whatever it throws ends that drive's run alone, with a line
// on `errors` that names the drive and the cause, never the program and the other drives' runs.
// The test's exit code, or kExitNotMade (and *failed set) after an exception.
int GuardedDriveTest(const std::string& label, std::FILE* errors, const std::function<int()>& test,
                     bool* failed);

// The exit code of several runs: interrupted over everything, then 2 over 1 over 0.
int WorstExitCode(int a, int b);

}  // namespace zelta::cli
