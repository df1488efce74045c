// Ctrl-C during a run. This one runs on the real clock: the signal has to find the run in the
// middle of an item, so the test waits for the item to start before it sends it.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "cli/cli_process.h"

namespace zelta::cli::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

TEST(CliInterrupt, StopsTheRunLoadsTheTrayWritesNoRecordAndEndsWith130) {
  TempFolder folder;
  const std::string log = folder.File("zelta.log");
  const std::string trace = folder.File("trace.txt");
  CliProcess cli({"--simulate=" + Scenario("slow_tests"), "--trace", trace, "run", "--log", log},
                 {{"ZELTA_VIRTUAL_CLOCK", ""}});
  ASSERT_TRUE(cli.WaitForOutput("Memory: testing ...\n"));
  cli.Signal(SIGINT);
  const CliResult result = cli.Finish();

  EXPECT_EQ(result.exitCode, 130) << result.err;
  EXPECT_THAT(result.out, HasSubstr("Memory: interrupted\n"));
  EXPECT_THAT(result.out, Not(HasSubstr("PASS")));
  EXPECT_THAT(result.out, Not(HasSubstr("Test Complete")));
  EXPECT_THAT(result.err, HasSubstr("Interrupted"));
  EXPECT_FALSE(std::filesystem::exists(log));

  const std::string commands = ReadFile(trace);
  EXPECT_THAT(commands, Not(HasSubstr("CDB E6")));
  // The last command of the run is the tray load of its ending; the identity read follows it.
  std::vector<std::string> lines;
  std::istringstream in(commands);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  EXPECT_FALSE(TakeIdentityRead(lines).empty());
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().substr(0, 40), "CDB 1B 00 00 00 03 00 00 00 00 00 00 00 ");
}

TEST(CliInterrupt, JsonSaysTheRunWasInterrupted) {
  CliProcess cli({"--simulate=" + Scenario("slow_tests"), "run", "--json"},
                 {{"ZELTA_VIRTUAL_CLOCK", ""}});
  // With --json the progress lines go to standard error.
  ASSERT_TRUE(cli.WaitForError("Memory: testing ...\n"));
  cli.Signal(SIGINT);
  const CliResult result = cli.Finish();

  EXPECT_EQ(result.exitCode, 130) << result.err;
  const nlohmann::json report = nlohmann::json::parse(result.out);
  EXPECT_EQ(report.at("ended"), "interrupted");
  for (const nlohmann::json& item : report.at("items")) {
    EXPECT_EQ(item.at("result"), "not-run") << item.at("name");
  }
}

}  // namespace
}  // namespace zelta::cli::testing
