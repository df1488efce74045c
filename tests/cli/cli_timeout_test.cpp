// --command-timeout: a bench bounds a drive that hangs. Its run ends there, with the time-out as
// the reason of the item under way and nothing sent after but the tray load; the other drives'
// runs go on. On the virtual clock a command that never answers takes its whole time-out.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli_process.h"

namespace zelta::cli::testing {
namespace {

using nlohmann::json;
using ::testing::HasSubstr;

// E: hangs at its second self-test request (Memory); F: answers everything.
constexpr char kHungBench[] = R"({"os": "nt", "drives": [
  {"letter": "E", "port": 1, "target": 0, "model": "kd4411r", "medium": true, "powerOnSeconds": 0,
   "faults": [{"opcode": "0xE6", "sub": 2, "occurrence": 2, "action": "timeout"}]},
  {"letter": "F", "port": 1, "target": 1, "model": "kd4411r", "medium": true, "powerOnSeconds": 0}
]})";

TEST(CliTimeout, AHungDriveEndsItsRunAndTheOthersGoOn) {
  TempFolder folder;
  const std::string scenario = folder.File("bench.json");
  WriteFile(scenario, kHungBench);
  const std::string trace = folder.File("trace.txt");
  const CliResult result = RunCli({"--simulate=" + scenario, "--trace", trace, "--command-timeout",
                                   "60", "run", "--all", "--json"});
  // The hung drive is at fault.
  EXPECT_EQ(result.exitCode, 1) << result.err;
  EXPECT_THAT(result.err, HasSubstr("1-0-0-0 E: zelta-cli: the drive did not answer within 60 s "
                                    "(--command-timeout): its run ended.\n"));
  const json runs = json::parse(result.out);
  ASSERT_EQ(runs.size(), 2u);
  const json& hung = runs[0];
  EXPECT_EQ(hung.at("ended"), "timed-out");
  EXPECT_EQ(hung.at("items").at(0).at("result"), "pass");
  const json& memory = hung.at("items").at(1);
  EXPECT_EQ(memory.at("result"), "not-run");
  EXPECT_EQ(memory.at("reason").at("kind"), "time-out");
  EXPECT_EQ(memory.at("reason").at("step"), "self-test");
  for (std::size_t i = 2; i < 7; ++i) EXPECT_TRUE(hung.at("items").at(i).at("reason").is_null());
  EXPECT_EQ(runs[1].at("ended"), "completed");

  // After the command that had no answer, only the ending's tray load.
  std::vector<std::string> lines;
  std::istringstream in(ReadFile(trace));
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("DRIVE 0 ", 0) == 0) lines.push_back(line);
  }
  ASSERT_GE(lines.size(), 2u);
  EXPECT_THAT(lines[lines.size() - 2], HasSubstr("CDB E6 02 "));
  EXPECT_THAT(lines.back(), HasSubstr("CDB 1B 00 00 00 03 "));
}

TEST(CliTimeout, TheTimeOutIsAPositiveNumberOfSecondsUpToThirtyHours) {
  for (const char* bad : {"0", "-5", "108001", "soon"}) {
    EXPECT_EQ(RunCli({"--simulate", "--command-timeout", bad, "run"}).exitCode, 64) << bad;
  }
  EXPECT_EQ(RunCli({"--simulate", "run", "--command-timeout", "108000", "--no-history"}).exitCode,
            0);
}

}  // namespace
}  // namespace zelta::cli::testing
