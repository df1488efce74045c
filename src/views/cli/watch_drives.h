#pragma once
// run --watch: a bench where drives are plugged in and taken out. Every drive of the supported
// model that appears is tested, as it appears, beside the runs in progress; taken out and put
// back, it is tested again. A drive taken out during its run ends that run as interrupted.

#include <nlohmann/json.hpp>
#include <string>

#include "views/cli/cli_options.h"

namespace zelta::cli {

class CliSession;

// Until Ctrl-C, or on a simulated PC until its script is over and every run has ended.
int WatchDrives(const CliSession& session, const Options& options);

}  // namespace zelta::cli
