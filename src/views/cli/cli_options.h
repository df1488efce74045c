#pragma once
// The command line of zelta-cli.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/bench/bench_request.h"
#include "app/record/certificate.h"
#include "app/self_test_items.h"
#include "drive/command_transport.h"

namespace zelta::cli {

// The drive session's own: 30 hours.
inline constexpr std::uint32_t kDefaultCommandTimeoutSeconds =
    CommandTransport::kCommandTimeoutSeconds;

enum class Command { List, Items, Run, History, Report };

struct Options {
  bool simulate = false;
  std::string scenario;   // with simulate: a scenario name or file; empty for the default one
  std::string tracePath;  // empty: no trace
  // Seconds a drive command may take before the program gives up on it.
  std::uint32_t commandTimeout = kDefaultCommandTimeoutSeconds;
  Command command = Command::List;
  int drive = -1;  // -1: the drive the window would select
  // run: each --drive given, in the order given; empty with drive -1.
  std::vector<int> drives;
  bool all = false;  // run: every drive of the supported model
  bool json = false;
  bool log = false;
  std::string logFile;  // with log: empty for the stored LOG_PATH
  // run: cycles at most (0: no limit, with untilFail), and stop after a cycle with a failed test.
  int repeat = 1;
  bool untilFail = false;
  double durationSeconds = 0;  // run --duration: no cycle starts once it has run out; 0: none
  // run --items: the items named, by itemIndex; without it every offered item runs.
  bool itemsChosen = false;
  std::array<bool, kItemCount> items{};
  // run --watch: every supported drive that appears is tested, until Ctrl-C.
  bool watch = false;
  // run: who ran it and the drive's asset tag, kept in the history; whether to keep it there.
  std::string operatorName;
  std::string asset;
  bool noHistory = false;
  // history and report: which runs; report: where to write it (empty: not that form).
  std::string serial;
  std::string since;
  bool includeSimulated = false;
  std::string csvPath;
  std::string htmlPath;
  // report and run --certificates: the folder, who they speak for (empty: the settings'), the
  // paper.
  std::string certificateFolder;
  CertificateParties parties;
  Paper paper = Paper::A4;
};

struct ParseResult {
  std::optional<Options> options;  // empty when the program ends here (help, version, error)
  int exitCode = 0;
};

// Prints help, the version and usage errors itself.
ParseResult ParseCommandLine(int argc, const char* const* argv);

// What run asks of each drive it tests; trace: the session's, null without one; certificates:
// where each drive's certificate goes, null without --certificates.
BenchRequest BenchRequestOf(const Options& options, const TraceWriter* trace,
                            CertificateWriter* certificates);

}  // namespace zelta::cli
