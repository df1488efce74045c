/*
 * Feeds argument lists to ParseWindowCommandLine and compares the chosen action and, for a run,
 * the simulation, scenario and trace settings. A second test looks at the help and version texts.
 */
#include "app/window_command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zelta {
namespace {

// The words after the program name and the result expected for them. The last three fields are
// compared for Action::Run alone; in other rows they only fill the place.
struct Case {
  std::vector<std::string> arguments;
  WindowCommandLine::Action action;
  bool simulate;
  const char* scenario;
  const char* trace;
};

TEST(WindowCommandLineTest, Options) {
  using Action = WindowCommandLine::Action;
  const Case cases[] = {
      {{}, Action::Run, false, "", ""},
      {{"--simulate"}, Action::Run, true, "", ""},
      {{"--simulate=tray-jam"}, Action::Run, true, "tray-jam", ""},
      // A bare --simulate leaves the next word alone.
      {{"--simulate", "--trace", "t.txt"}, Action::Run, true, "", "t.txt"},
      {{"--trace=t.txt", "--simulate=C:\\s.json"}, Action::Run, true, "C:\\s.json", "t.txt"},
      {{"--help"}, Action::Help, false, "", ""},
      {{"-v"}, Action::Version, false, "", ""},
      {{"--trace"}, Action::Error, false, "", ""},
      {{"--trace="}, Action::Error, false, "", ""},
      {{"--bogus"}, Action::Error, false, "", ""},
      {{"extra"}, Action::Error, false, "", ""},
  };
  for (const Case& c : cases) {
    // The program's name goes first, as in argv; the help text is built from that word.
    std::vector<std::string> arguments{"zelta"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const WindowCommandLine parsed = ParseWindowCommandLine(arguments);
    std::string name;
    for (const std::string& word : arguments) name += word + " ";
    EXPECT_EQ(parsed.action, c.action) << name;
    // The wording of an error is left open, but it must not be empty.
    if (c.action == Action::Error) {
      EXPECT_FALSE(parsed.text.empty()) << name;
    }
    if (c.action != Action::Run) continue;
    EXPECT_EQ(parsed.simulate, c.simulate) << name;
    EXPECT_EQ(parsed.scenario, c.scenario) << name;
    EXPECT_EQ(parsed.traceFile, c.trace) << name;
  }
}

TEST(WindowCommandLineTest, HelpNamesTheProgramAndVersionIsTheProgramsOwn) {
  const WindowCommandLine help = ParseWindowCommandLine({"C:\\tools\\zelta.exe", "--help"});
  // The folder is cut from the first word, so C:\tools\zelta.exe appears as zelta.exe.
  EXPECT_NE(help.text.find("Usage: zelta.exe"), std::string::npos) << help.text;
  EXPECT_NE(help.text.find("--simulate[=SCENARIO]"), std::string::npos);
  EXPECT_EQ(ParseWindowCommandLine({"zelta", "--version"}).text, "1.0.8");
}

}  // namespace
}  // namespace zelta
