#pragma once
// The commands of zelta-cli. Each returns the program's exit code.

#include "views/cli/cli_options.h"

namespace zelta::cli {

class CliSession;

int ListDrives(const CliSession& session, const Options& options);
int ShowItems(const CliSession& session, const Options& options);
int RunSelfTest(const CliSession& session, const Options& options);
// history and report read the history of runs and talk to no drive.
int ShowHistory(const Options& options);
int WriteReport(const Options& options);

}  // namespace zelta::cli
