// The command line itself: usage errors, help on every level, the version.

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "cli/cli_process.h"

namespace zelta::cli::testing {
namespace {

// Checks how the program answers its command line, by running it and looking at exit code,
// standard output and standard error. The table of UsageCase entries feeds one parameterized test,
// which expects code 64, a telling message and no output. Cases that need files of their own, such
// as a broken or oversized scenario, a linked trace or a bad settings file, are separate tests
// working in a TempFolder. The rest cover the version and the help texts.
struct UsageCase {
  // Becomes the last part of the test's name, so it must be unique and made of letters and digits.
  const char* name;
  std::vector<std::string> args;
  const char* errorText;  // part of what standard error says
};

// Names the case in test listings.
void PrintTo(const UsageCase& c, std::ostream* os) {
  *os << c.name;
}

class UsageErrors : public ::testing::TestWithParam<UsageCase> {};

TEST_P(UsageErrors, EndWithCode64AndSayWhy) {
  const UsageCase& c = GetParam();
  const CliResult result = RunCli(c.args);
  EXPECT_EQ(result.exitCode, 64) << result.err;
  EXPECT_NE(result.err.find(c.errorText), std::string::npos) << result.err;
  // The message goes to standard error alone, so a caller reading standard output gets nothing it
  // could take for a result.
  EXPECT_EQ(result.out, "");
}

// Values that cannot be an index, such as E or -1, are reported with the option's name. 7 is a
// valid number, so its message comes from the lookup in the drive list instead.
INSTANTIATE_TEST_SUITE_P(
    Cli, UsageErrors,
    ::testing::Values(
        UsageCase{"NoCommand", {"--simulate"}, "A subcommand is required"},
        UsageCase{"UnknownCommand", {"--simulate", "eject"}, "A subcommand is required"},
        // A scenario goes after an equals sign only, so "--simulate run" means the default.
        UsageCase{"ScenarioWithoutEquals", {"--simulate", "one_item", "run"}, "one_item"},
        UsageCase{"UnknownOption", {"--simulate", "run", "--fast"}, "--fast"},
        UsageCase{"DriveNotANumber", {"--simulate", "items", "--drive", "E"}, "--drive"},
        UsageCase{"NegativeDrive", {"--simulate", "run", "--drive", "-1"}, "--drive"},
        UsageCase{"DriveNotInList", {"--simulate", "run", "--drive", "7"}, "there is no drive 7"},
        UsageCase{"UnknownScenario", {"--simulate=no-such-scenario", "list"}, "no-such-scenario"},
        UsageCase{"UnwritableTrace",
                  {"--simulate", "--trace", "/nonexistent-folder/trace.txt", "list"},
                  "cannot write the trace file"}),
    [](const ::testing::TestParamInfo<UsageCase>& info) { return std::string(info.param.name); });

TEST(CliUsage, ABrokenScenarioFileIsAUsageErrorThatNamesTheFile) {
  TempFolder folder;
  const std::string file = folder.File("broken.json");
  // Well-formed JSON whose letter is a number, so the refusal comes from the content and not from
  // the syntax.
  WriteFile(file, "{ \"drives\": [ { \"model\": \"kd4411r\", \"letter\": 5 } ] }");
  const CliResult result = RunCli({"--simulate=" + file, "list"});
  EXPECT_EQ(result.exitCode, 64);
  EXPECT_NE(result.err.find(file), std::string::npos) << result.err;
}

TEST(CliUsage, ATraceIsNotWrittenThroughALinkAndAHugeScenarioIsRefused) {
  TempFolder folder;
  const std::string victim = folder.File("victim");
  WriteFile(victim, "someone's file\n");
  const std::string trace = folder.File("zelta.trace");
  // The trace path exists as a link to the victim file. Following it would overwrite that file, so
  // the run must end with 64 and leave the text as it was.
  std::filesystem::create_symlink(victim, trace);
  CliResult result = RunCli({"--simulate", "--trace", trace, "list"});
  EXPECT_EQ(result.exitCode, 64);
  EXPECT_NE(result.err.find("cannot write the trace file " + trace), std::string::npos)
      << result.err;
  EXPECT_EQ(ReadFile(victim), "someone's file\n");

  const std::string big = folder.File("big.json");
  // 2 << 20 is 2097152 spaces, and the two braces make 2097154 bytes. Spaces after a JSON value
  // are allowed, so the size is the sole reason for refusal.
  WriteFile(big, "{}" + std::string(2 << 20, ' '));
  result = RunCli({"--simulate=" + big, "list"});
  EXPECT_EQ(result.exitCode, 64);
  EXPECT_NE(result.err.find(big + ": 2097154 bytes is more than a scenario may hold (1 MiB)"),
            std::string::npos)
      << result.err;
}

TEST(CliUsage, ASettingsValueOfAnotherTypeIsRefusedWithAClearMessage) {
  TempFolder folder;
  const std::string settings = folder.File("registry.json");
  // 1e30 is a valid JSON number but far above 4294967295, the largest 32-bit value, so it has to
  // be refused before it is converted to a value type.
  const std::string text = R"({"keys":{"HKEY_LOCAL_MACHINE\\SOFTWARE\\ZELTA":)"
                           R"({"LOG_PATH":{"type":1e30,"data":"41"}}}})";
  WriteFile(settings, text);
  // The machine's own settings are read on the real machine, whatever drives it has.
  const CliResult result = RunCli({"list"}, {{"ZELTA_SETTINGS_FILE", settings}});
  EXPECT_NE(result.err.find("zelta: the settings in " + settings +
                            " were not read (HKEY_LOCAL_MACHINE\\SOFTWARE\\ZELTA\\LOG_PATH: "
                            "\"type\" is 1e+30, not a value type (a whole number from 0 to "
                            "4294967295))"),
            std::string::npos)
      << result.err;
  // Refused settings must stay on disk unchanged and not be replaced by defaults.
  EXPECT_EQ(ReadFile(settings), text);
}

TEST(CliUsage, VersionIsTheProgramsVersion) {
  const CliResult result = RunCli({"--version"});
  EXPECT_EQ(result.exitCode, 0);
  // The number is written out here, so it has to change together with the program's version.
  EXPECT_EQ(result.out, "1.0.8\n");
}

TEST(CliUsage, EveryLevelHasHelpWithTheExitCodes) {
  // The first list names its type because the loop cannot deduce one from nested braces; the
  // others convert to it.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--help"},
                                               {"list", "--help"},
                                               {"items", "--help"},
                                               {"run", "--help"}}) {
    const CliResult result = RunCli(args);
    EXPECT_EQ(result.exitCode, 0) << args.front();
    EXPECT_NE(result.out.find("Usage:"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("130"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("64"), std::string::npos) << result.out;
  }
  EXPECT_NE(RunCli({"run", "--help"}).out.find("--log"), std::string::npos);
}

// An option's value is named once ("--repeat N"), never followed by a check's own name.
TEST(CliUsage, HelpNamesEachOptionsValueOnce) {
  // Matches an option, its value in capitals and a colon, as in "--repeat N:", where a check's
  // name would follow.
  const std::regex doubled(R"(--[a-z-]+ [A-Z]+:)");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--help"}, {"run", "--help"}, {"report", "--help"}}) {
    const std::string out = RunCli(args).out;
    EXPECT_FALSE(std::regex_search(out, doubled)) << out;
  }
  const std::string run = RunCli({"run", "--help"}).out;
  // The trailing space is part of the search: it shows that the value's name ends there.
  for (const char* shown : {"--repeat N ", "--duration TIME ", "--paper SIZE "}) {
    EXPECT_NE(run.find(shown), std::string::npos) << shown << "\n" << run;
  }
}

}  // namespace
}  // namespace zelta::cli::testing
