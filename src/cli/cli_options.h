#pragma once
// The command line of zelta-cli.

#include <optional>
#include <string>
#include <vector>

namespace zelta::cli {

enum class Command { List, Items, Run, History, Report };

struct Options {
  bool simulate = false;
  std::string scenario;   // with simulate: a scenario name or file; empty for the default one
  std::string tracePath;  // empty: no trace
  Command command = Command::List;
  int drive = -1;  // -1: the drive the window would select
  // run: each --drive given, in the order given; empty with drive -1.
  std::vector<int> drives;
  bool all = false;  // run: every drive of the supported model
  bool json = false;
  bool log = false;
  std::string logFile;  // with log: empty for the stored LOG_PATH
  // run: who ran it and the drive's asset tag, kept in the history; whether to keep it there.
  std::string operatorName;
  std::string asset;
  bool noHistory = false;
  // history and report: which runs; report: where to write it (empty: not that form).
  std::string serial;
  std::string since;
  std::string csvPath;
  std::string htmlPath;
};

struct ParseResult {
  std::optional<Options> options;  // empty when the program ends here (help, version, error)
  int exitCode = 0;
};

// Prints help, the version and usage errors itself.
ParseResult ParseCommandLine(int argc, const char* const* argv);

}  // namespace zelta::cli
