#pragma once
// run --all and run with --drive given more than once: each chosen drive tested at the same time,
// on a session and a thread of its own, each exactly as a run of that drive alone.

#include <cstdio>
#include <functional>
#include <string>

#include "views/cli/cli_options.h"

namespace zelta::cli {

class CliSession;

int RunSeveralDrives(const CliSession& session, const Options& options);

// Runs one drive's test on its thread: whatever it throws ends that drive's run alone, with a line
// on `errors` that names the drive and the cause, never the program and the other drives' runs.
// The test's exit code, or kExitNotMade (and *failed set) after an exception.
int GuardedDriveTest(const std::string& label, std::FILE* errors, const std::function<int()>& test,
                     bool* failed);

}  // namespace zelta::cli
