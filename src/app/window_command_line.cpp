/*
 * Turns the program's arguments into one WindowCommandLine, without printing or starting anything
 * itself. The words are read once from left to right, and the first bad one ends the reading with
 * an Error result. Help and version are just noted on the way and settled after the loop, so a
 * later mistake still wins over them. When an option is repeated, the last one counts.
 */
#include "app/window_command_line.h"

#include <cstdio>

#include "app/startup.h"

namespace zelta {

namespace {

// Cuts at the last slash of either kind: "C:\tools\zelta.exe" gives "zelta.exe", and a name
// without a slash is kept whole.
std::string ProgramName(const std::vector<std::string>& arguments) {
  if (arguments.empty()) return "zelta";
  const std::string& path = arguments.front();
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string HelpText(const std::string& program) {
  return "Usage: " + program +
         " [options]\n"
         "Makes a CD/DVD drive run its built-in self-test item by item and shows a lamp per "
         "item.\n"
         "\n"
         "Options:\n"
         "  -h, --help               Shows this help and exits.\n"
         "  -v, --version            Shows the version and exits.\n"
         "  --simulate[=SCENARIO]    Runs on the built-in simulated PC instead of the machine's\n"
         "                           drives: the default scenario, or the scenario NAME or file\n"
         "                           given with --simulate=SCENARIO.\n"
         "  --trace FILE             Writes every drive command to FILE.";
}

// Starts from a fresh result, so options read before the mistake are dropped.
WindowCommandLine Error(const std::string& text) {
  WindowCommandLine result;
  result.action = WindowCommandLine::Action::Error;
  result.text = text;
  return result;
}

}  // namespace

WindowCommandLine ParseWindowCommandLine(const std::vector<std::string>& arguments) {
  WindowCommandLine result;
  bool help = false;
  bool version = false;
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "-h" || argument == "--help") {
      help = true;
    } else if (argument == "-v" || argument == "--version") {
      version = true;
    } else if (argument == "--simulate") {
      // The scenario comes only after '=', so a bare --simulate never swallows the next word.
      result.simulate = true;
      // Undoes a scenario named earlier: "--simulate=a --simulate" ends with the default one.
      result.scenario.clear();
    } else if (argument.starts_with("--simulate=")) {
      result.simulate = true;
      // sizeof counts the closing null, hence the minus 1: 12 - 1 skips the 11 characters of the
      // prefix. Nothing after '=' leaves the scenario empty, the same as a bare --simulate.
      result.scenario = argument.substr(sizeof "--simulate=" - 1);
    } else if (argument == "--trace") {
      if (i + 1 == arguments.size()) return Error("Missing value after '--trace'.");
      // The next word is taken whatever it looks like, so "--trace --help" names a file "--help"
      // and shows no help.
      result.traceFile = arguments[++i];
      if (result.traceFile.empty()) return Error("--trace needs a file name.");
    } else if (argument.starts_with("--trace=")) {
      result.traceFile = argument.substr(sizeof "--trace=" - 1);
      if (result.traceFile.empty()) return Error("--trace needs a file name.");
    } else if (argument.starts_with("-") && argument != "-") {
      return Error("Unknown option '" + argument + "'.");
    } else {
      // A lone "-" and an empty argument also end here.
      return Error("Unexpected argument '" + argument + "'.");
    }
  }
  // Help wins when both were given.
  if (help) {
    result.action = WindowCommandLine::Action::Help;
    result.text = HelpText(ProgramName(arguments));
  } else if (version) {
    char text[32];
    std::snprintf(text, sizeof text, "%d.%d.%d", kVersionMajor, kVersionMinor, kVersionRelease);
    result.action = WindowCommandLine::Action::Version;
    result.text = text;
  }
  return result;
}

}  // namespace zelta
