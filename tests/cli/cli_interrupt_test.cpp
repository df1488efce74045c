// Ctrl-C, SIGTERM (systemctl stop, timeout, kill) and SIGHUP (a dropped ssh session) during a run.
// These run on the real clock: the signal has to find the run in the middle of an item, so the test
// waits for the item to start before it sends it.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <ostream>
#include <sstream>

#include "cli/cli_process.h"

namespace zelta::cli::testing {
namespace {

using nlohmann::json;
using ::testing::HasSubstr;
using ::testing::Not;

struct StopSignal {
  const char* name;
  int number;
  int exitCode;  // 128 + the signal's number, as a shell reports it
};

void PrintTo(const StopSignal& s, std::ostream* os) {
  *os << s.name;
}

class CliInterrupt : public ::testing::TestWithParam<StopSignal> {};

TEST_P(CliInterrupt, StopsTheRunLoadsTheTrayPrintsAndKeepsItAndWritesNoRecord) {
  const StopSignal& stop = GetParam();
  TempFolder folder;
  const std::string log = folder.File("zelta.log");
  const std::string trace = folder.File("trace.txt");
  const std::string state = folder.File("state");
  CliProcess cli(
      {"--simulate=" + Scenario("slow_tests"), "--trace", trace, "run", "--log", log, "--json"},
      {{"ZELTA_VIRTUAL_CLOCK", ""}, {"XDG_STATE_HOME", state}});
  // With --json the progress lines go to standard error.
  ASSERT_TRUE(cli.WaitForError("Memory: testing ...\n"));
  cli.Signal(stop.number);
  const CliResult result = cli.Finish();

  EXPECT_EQ(result.exitCode, stop.exitCode) << result.err;
  EXPECT_THAT(result.err, HasSubstr("Memory: interrupted\n"));
  EXPECT_THAT(result.err, Not(HasSubstr("PASS")));
  EXPECT_THAT(result.err, Not(HasSubstr("Test Complete")));
  EXPECT_THAT(result.err, HasSubstr("Interrupted"));
  EXPECT_FALSE(std::filesystem::exists(log));

  const json report = json::parse(result.out);
  EXPECT_EQ(report.at("ended"), "interrupted");
  for (const json& item : report.at("items")) {
    EXPECT_EQ(item.at("result"), "not-run") << item.at("name");
  }
  const std::vector<json> kept = HistoryLines(state);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].at("ended"), "interrupted");

  const std::string commands = ReadFile(trace);
  EXPECT_THAT(commands, Not(HasSubstr("CDB E6")));
  // The last command of the run is the tray load of its ending.
  std::vector<std::string> lines;
  std::istringstream in(commands);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().substr(0, 40), "CDB 1B 00 00 00 03 00 00 00 00 00 00 00 ");
}

// Mid-watch, each run under way ends as interrupted, loads its tray and keeps its line.
TEST_P(CliInterrupt, EndsTheWatchWithEveryRunKept) {
  const StopSignal& stop = GetParam();
  TempFolder folder;
  const std::string state = folder.File("state");
  CliProcess cli({"--simulate=" + Scenario("slow_pair"), "run", "--watch", "--json"},
                 {{"ZELTA_VIRTUAL_CLOCK", ""}, {"XDG_STATE_HOME", state}});
  ASSERT_TRUE(cli.WaitForError("E: Memory: testing ...\n"));
  ASSERT_TRUE(cli.WaitForError("F: Memory: testing ...\n"));
  cli.Signal(stop.number);
  const CliResult result = cli.Finish();

  EXPECT_EQ(result.exitCode, stop.exitCode) << result.err;
  const json runs = json::parse(result.out);
  ASSERT_EQ(runs.size(), 2u);
  for (const json& run : runs) EXPECT_EQ(run.at("ended"), "interrupted");
  const std::vector<json> kept = HistoryLines(state);
  ASSERT_EQ(kept.size(), 2u);
  for (const json& line : kept) EXPECT_EQ(line.at("ended"), "interrupted");
}

INSTANTIATE_TEST_SUITE_P(Signals, CliInterrupt,
                         ::testing::Values(StopSignal{"CtrlC", SIGINT, 130},
                                           StopSignal{"Terminate", SIGTERM, 143},
                                           StopSignal{"HangUp", SIGHUP, 129}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zelta::cli::testing
