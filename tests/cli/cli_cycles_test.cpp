// run --repeat, --until-fail and --items: cycles of the same run, the items chosen by name, and
// the passes and fails of each item counted over the cycles.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cli/cli_process.h"

namespace zelta::cli::testing {
namespace {

using nlohmann::json;
using ::testing::HasSubstr;
using ::testing::Not;

// passed and failed of the item named in a run's "counts".
std::pair<int, int> CountsOf(const json& report, const std::string& name) {
  for (const json& entry : report.at("counts")) {
    if (entry.at("name") == name) return {entry.at("passed"), entry.at("failed")};
  }
  // A function that returns a value cannot use FAIL or an ASSERT macro, so the failure is recorded
  // and execution goes on. The pair returned equals no real count, so a comparison with it fails
  // as well.
  ADD_FAILURE() << "no counts for " << name;
  return {-1, -1};
}

TEST(CliCycles, RepeatRunsEveryCycleLogsEachAndCountsEveryItem) {
  TempFolder folder;
  const std::string log = folder.File("zelta.log");
  const std::string trace = folder.File("trace.txt");
  const CliResult result = RunCli({"--simulate=" + Scenario("mixed_results"), "--trace", trace,
                                   "run", "--repeat", "3", "--log", log});
  EXPECT_EQ(result.exitCode, 1) << result.err;
  // The drive's serial number once, whatever the cycles; its standard data once, by discovery.
  const std::string commands = ReadFile(trace);
  EXPECT_EQ(Count(commands, "CDB 12 01 80 00 FF "), 1) << commands;
  EXPECT_EQ(Count(commands, "CDB 12 00 00 00 60 "), 1) << commands;
  for (const char* heading : {"Cycle 1 of 3:\n", "Cycle 2 of 3:\n", "Cycle 3 of 3:\n"}) {
    EXPECT_THAT(result.out, HasSubstr(heading));
  }
  EXPECT_EQ(Count(result.out, "Test Complete !"), 3);
  // A record per complete cycle, as three presses of Start would append.
  EXPECT_EQ(Count(ReadFile(log), "TEST DATE - "), 3);
  EXPECT_THAT(result.out, HasSubstr("Counts after 3 cycles:\nLaser: 3 passed, 0 failed\n"
                                    "Memory: 3 passed, 0 failed\nController: 0 passed, 3 failed\n"
                                    "Tray In: 3 passed, 0 failed\n"));
  // Items the drive does not offer are not counted.
  EXPECT_THAT(result.out, Not(HasSubstr("Flash: ")));
}

TEST(CliCycles, JsonCarriesTheCyclesAndTheCountsOfEveryItem) {
  const CliResult result =
      RunCli({"--simulate=" + Scenario("mixed_results"), "run", "--repeat", "2", "--json"});
  EXPECT_EQ(result.exitCode, 1);
  // With --json, standard output must hold the JSON and nothing else, since parse throws on extra
  // text; the cycle headings go to standard error.
  const json report = json::parse(result.out);
  EXPECT_EQ(report.at("cycles"), 2);
  EXPECT_EQ(report.at("ended"), "completed");
  // All seven items are listed here: one the drive does not offer shows 0 and 0, where the text
  // form leaves it out.
  ASSERT_EQ(report.at("counts").size(), 7u);
  EXPECT_EQ(CountsOf(report, "Laser"), std::make_pair(2, 0));
  EXPECT_EQ(CountsOf(report, "Controller"), std::make_pair(0, 2));
  EXPECT_EQ(CountsOf(report, "Flash"), std::make_pair(0, 0));
  // The items are those of the last cycle.
  EXPECT_EQ(report.at("items").at(2).at("result"), "fail");
}

TEST(CliCycles, ARepeatedRunKeepsOneHistoryLineWithItsCounts) {
  TempFolder folder;
  const std::string state = folder.File("state");
  const CliResult result =
      RunCli({"--simulate=" + Scenario("mixed_results"), "run", "--repeat", "3", "--json"},
             {{"XDG_STATE_HOME", state}});
  EXPECT_EQ(result.exitCode, 1) << result.err;
  const std::string history = ReadFile(state + "/zelta/history.jsonl");
  ASSERT_EQ(Count(history, "\n"), 1) << history;
  const json line = json::parse(history);
  EXPECT_EQ(line.at("cycles"), 3);
  EXPECT_EQ(CountsOf(line, "Laser"), std::make_pair(3, 0));
  EXPECT_EQ(CountsOf(line, "Controller"), std::make_pair(0, 3));
  // The line is the run's object with the machine added: the same counts, the same times.
  const json report = json::parse(result.out);
  EXPECT_EQ(line.at("counts"), report.at("counts"));
  EXPECT_EQ(line.at("startedAt"), report.at("startedAt"));
  EXPECT_EQ(line.at("items").at(2).at("reason").at("text"),
            report.at("items").at(2).at("reason").at("text"));
}

TEST(CliCycles, UntilFailStopsAfterTheFirstCycleWithAFailedTest) {
  // Without --repeat no limit is given, so the failing Controller is what ends this run, and the
  // heading reads "Cycle 1:" with no total.
  const CliResult failing =
      RunCli({"--simulate=" + Scenario("mixed_results"), "run", "--until-fail", "--json"});
  EXPECT_EQ(failing.exitCode, 1);
  const json report = json::parse(failing.out);
  EXPECT_EQ(report.at("cycles"), 1);
  EXPECT_THAT(failing.err, HasSubstr("Cycle 1:\n"));

  // A drive that passes goes on until the limit --repeat sets.
  const CliResult passing =
      RunCli({"--simulate", "run", "--until-fail", "--repeat", "4", "--json"});
  EXPECT_EQ(passing.exitCode, 0) << passing.err;
  EXPECT_EQ(json::parse(passing.out).at("cycles"), 4);
  EXPECT_THAT(passing.err, HasSubstr("Cycle 4 of 4:\n"));
}

// --duration on the simulated PC's virtual clock: Laser and Memory take some 15 s a cycle.
TEST(CliCycles, DurationEndsAfterTheCycleInWhichTheTimeRunsOut) {
  const struct {
    std::vector<std::string> options;
    const char* scenario;
    int cycles;
    bool ranOut;  // the time, not the count or a failure, ended the cycles
  } cases[] = {
      {{"--duration", "40s"}, "default", 3, true},
      {{"--duration", "1s"}, "default", 1, true},
      {{"--duration", "1h", "--repeat", "2"}, "default", 2, false},
      {{"--duration", "40s", "--repeat", "10"}, "default", 3, true},
      {{"--duration", "8h", "--until-fail"}, "failing-item", 1, false},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"--simulate=" + std::string(c.scenario),
                                     "run",
                                     "--no-history",
                                     "--items",
                                     "Laser,Memory",
                                     "--json"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const CliResult result = RunCli(args);
    const std::string name = c.options[1] + (c.options.size() > 2 ? " " + c.options[2] : "");
    const json report = json::parse(result.out);
    EXPECT_EQ(report.at("cycles"), c.cycles) << name;
    EXPECT_EQ(result.err.find("of --duration ran out during cycle " + std::to_string(c.cycles) +
                              ".\n") != std::string::npos,
              c.ranOut)
        << name << "\n"
        << result.err;
    EXPECT_THAT(result.err, HasSubstr("Counts after " + std::to_string(c.cycles))) << name;
  }
  // Each cycle says how much of the time is left.
  const CliResult told =
      RunCli({"--simulate", "run", "--no-history", "--items", "Laser", "--duration", "1h30m"});
  EXPECT_THAT(told.out, HasSubstr("Cycle 1, 1 h 30 min left:\n"));
  EXPECT_THAT(told.out, HasSubstr("The 1 h 30 min of --duration ran out during cycle "));
}

TEST(CliCycles, ItemsRunsOnlyTheItemsNamedWhateverTheirCase) {
  TempFolder folder;
  const std::string log = folder.File("zelta.log");
  const CliResult result =
      RunCli({"--simulate", "run", "--items", "tray OUT,laser", "--json", "--log", log});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  const json report = json::parse(result.out);
  // Results stand in item order, not in the order of the option: Laser is at 0 and Tray Out at 4.
  // The log record checked below has its own column order, in which Tray Out is sixth.
  const char* expected[] = {"pass", "not-run", "not-run", "not-run", "pass", "not-run", "not-run"};
  for (std::size_t i = 0; i < 7; ++i) {
    EXPECT_EQ(report.at("items").at(i).at("result"), expected[i]) << i;
  }
  // The record shows the items left out as the window's unticked ones.
  EXPECT_THAT(ReadFile(log), HasSubstr("PASS N/A  N/A  N/A  N/A  PASS N/A  "));
  EXPECT_THAT(result.err, Not(HasSubstr("Memory:")));
}

struct BadItemsCase {
  const char* name;
  std::vector<std::string> args;
  int exitCode;
  const char* error;
};

class CliBadItems : public ::testing::TestWithParam<BadItemsCase> {};

TEST_P(CliBadItems, AreRefusedWithAClearErrorAndNothingRuns) {
  const BadItemsCase& c = GetParam();
  const CliResult result = RunCli(c.args);
  EXPECT_EQ(result.exitCode, c.exitCode);
  EXPECT_THAT(result.err, HasSubstr(c.error));
  EXPECT_THAT(result.out + result.err, Not(HasSubstr("PASS")));
}

// Exit code 64 stands for a bad command line and 2 for a request the drive cannot meet. One wrong
// name refuses the whole list, even when the other name in it, such as Laser or Memory, is valid.
INSTANTIATE_TEST_SUITE_P(
    Cases, CliBadItems,
    ::testing::Values(
        BadItemsCase{"UnknownName",
                     {"--simulate", "run", "--items", "Laser,Lazer"},
                     64,
                     "zelta-cli: --items: there is no item \"Lazer\"; the items are Laser, "
                     "Memory, Controller, Flash, Tray Out, Tray In, Spindle Motor"},
        BadItemsCase{"NotOffered",
                     {"--simulate=" + Scenario("one_item"), "run", "--items", "Memory,Flash"},
                     2,
                     "zelta-cli: the drive does not offer Flash"},
        BadItemsCase{"ZeroCycles", {"--simulate", "run", "--repeat", "0"}, 64, "--repeat"}),
    [](const ::testing::TestParamInfo<BadItemsCase>& info) { return info.param.name; });

TEST(CliCycles, SeveralDrivesEachRunTheirCyclesOrRefuseAnItemTheyLack) {
  // The first drive offers Flash only, the second Laser and Controller.
  const CliResult result = RunCli({"--simulate=" + Scenario("two_supported"), "run", "--all",
                                   "--repeat", "2", "--items", "Flash", "--json"});
  // One drive's refusal sets the exit code of the whole command, although the other drive
  // completes both cycles.
  EXPECT_EQ(result.exitCode, 2);
  const json reports = json::parse(result.out);
  // The scenario has three drives, but the unsupported one gets no report under --all. The size
  // must hold before the two elements are indexed.
  ASSERT_EQ(reports.size(), 2u) << result.err;
  EXPECT_EQ(reports[0].at("cycles"), 2);
  const auto [passed, failed] = CountsOf(reports[0], "Flash");
  // The sum shows that Flash ran in both cycles without depending on whether it passed; a missing
  // entry would give -2.
  EXPECT_EQ(passed + failed, 2);
  EXPECT_EQ(reports[1].at("ended"), "item-not-offered");
  EXPECT_THAT(result.err, HasSubstr("1-0-0-0 F: zelta-cli: the drive does not offer Flash"));
}

}  // namespace
}  // namespace zelta::cli::testing
