// Feeds arbitrary arguments (the input split at zero bytes) to zelta-cli's command line. It either
// ends there with its code (help, version, a usage error) or gives options that hold together.
// The parser is the terminal program's own, so this fuzz target stands beside it rather than in
// fuzz/, whose targets build on the layers below the views (scripts/fuzz.sh runs both).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/bench/exit_codes.h"
#include "fuzz_support.h"
#include "views/cli/cli_options.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> words = FuzzWords("zelta-cli", data, size);
  std::vector<const char*> argv;
  argv.reserve(words.size() + 1);
  for (const std::string& w : words) argv.push_back(w.c_str());
  argv.push_back(nullptr);

  using namespace zelta;
  using namespace zelta::cli;
  const ParseResult parsed = ParseCommandLine(static_cast<int>(words.size()), argv.data());
  if (!parsed.options) {
    Check(parsed.exitCode == kExitPassed || parsed.exitCode == kExitUsage);
    return 0;
  }
  const Options& options = *parsed.options;
  Check(parsed.exitCode == kExitPassed);
  Check(options.drive >= -1 && options.repeat >= 0);
  for (const int drive : options.drives) Check(drive >= 0);
  Check(!(options.all && !options.drives.empty()));
  Check(!(options.watch && (options.all || !options.drives.empty())));
  if (options.command == Command::Report) {
    Check(!options.csvPath.empty() || !options.htmlPath.empty() ||
          !options.certificateFolder.empty());
  }
  Check(options.durationSeconds == 0 ||
        (options.durationSeconds >= 1 && options.durationSeconds <= 30.0 * 24 * 3600));
  if (!options.simulate) Check(options.scenario.empty());
  return 0;
}
