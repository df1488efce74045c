#pragma once
// The window's command line, the same for every window: --simulate[=SCENARIO], --trace FILE,
// --help, --version.

#include <string>
#include <vector>

namespace zelta {

struct WindowCommandLine {
  enum class Action { Run, Help, Version, Error };

  Action action = Action::Run;
  bool simulate = false;
  std::string scenario;   // empty: the built-in default scenario
  std::string traceFile;  // empty: no trace
  std::string text;       // the help text, the version, or what is wrong
};

// arguments: the program's arguments, its name first.
WindowCommandLine ParseWindowCommandLine(const std::vector<std::string>& arguments);

}  // namespace zelta
