// Feeds arbitrary arguments (the input split at zero bytes) to the window's command line: every
// outcome is one the window can act on.

#include "app/window_command_line.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string> arguments = FuzzWords("zelta", data, size);

  using Action = zelta::WindowCommandLine::Action;
  const zelta::WindowCommandLine line = zelta::ParseWindowCommandLine(arguments);
  switch (line.action) {
    case Action::Run:
      Check(line.text.empty());
      Check(line.simulate || line.scenario.empty());
      break;
    case Action::Help:
    case Action::Version:
    case Action::Error:
      Check(!line.text.empty());
      break;
  }
  return 0;
}
