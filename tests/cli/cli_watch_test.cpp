// run --watch on a simulated bench whose drives are plugged in and taken out on the virtual
// clock: each supported drive is tested as it arrives, beside the others; one taken out during
// its run ends that run as interrupted.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "cli/cli_process.h"

namespace zelta::cli::testing {
namespace {

using nlohmann::json;
using ::testing::HasSubstr;
using ::testing::Not;

std::vector<std::string> LinesStartingWith(const std::string& text, const std::string& start) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(start, 0) == 0) lines.push_back(line);
  }
  return lines;
}

TEST(CliWatch, TwoDrivesCompleteAndOneTakenOutMidRunIsInterrupted) {
  TempFolder folder;
  const std::string state = folder.File("state");
  const std::string trace = folder.File("trace.txt");
  const CliResult result = RunCli({"--simulate=" + Scenario("watch_bench"), "--trace", trace, "run",
                                   "--watch", "--json", "--log", folder.File("bench.log")},
                                  {{"XDG_STATE_HOME", state}});
  // A drive is at fault (Memory failed): 1, beside the drive taken out that could not be tested.
  EXPECT_EQ(result.exitCode, 1) << result.err;

  const json runs = json::parse(result.out);
  ASSERT_EQ(runs.size(), 3u) << result.err;
  // In the order the drives arrived.
  EXPECT_EQ(runs[0].at("drive").at("root"), "D:\\");
  EXPECT_EQ(runs[1].at("drive").at("root"), "E:\\");
  EXPECT_EQ(runs[2].at("drive").at("root"), "F:\\");
  EXPECT_EQ(runs[0].at("ended"), "completed");
  EXPECT_EQ(runs[1].at("ended"), "completed");
  EXPECT_EQ(runs[2].at("ended"), "interrupted");
  EXPECT_EQ(runs[2].at("removed"), true);
  EXPECT_FALSE(runs[0].contains("removed"));
  EXPECT_EQ(runs[1].at("items").at(1).at("result"), "fail");

  // The drive left at 20 s, 12 s into its run: Laser and Memory had their verdicts, Controller
  // was under way and has none.
  const json& items = runs[2].at("items");
  EXPECT_EQ(items.at(0).at("result"), "pass");
  EXPECT_EQ(items.at(1).at("result"), "pass");
  EXPECT_EQ(items.at(2).at("result"), "not-run");

  for (const char* label : {"1-0-0-0 D: ", "1-0-1-0 E: "}) {
    EXPECT_THAT(result.err, HasSubstr(std::string(label) + "arrived: KALDOR  CD-RW  KD4411R"));
    EXPECT_EQ(
        LinesStartingWith(result.err, std::string(label) + "               Test Complete !").size(),
        1u)
        << label;
  }
  EXPECT_THAT(result.err, HasSubstr("2-0-0-0 F: Controller: interrupted\n"));
  EXPECT_THAT(result.err,
              HasSubstr("2-0-0-0 F: The drive was taken out: its run ended as interrupted.\n"));
  EXPECT_THAT(result.err, Not(HasSubstr("2-0-0-0 F:                Test Complete !")));
  // The verdicts at the end, a row per run in the order they started.
  const std::size_t table = result.err.find("\nVerdicts:\n");
  ASSERT_NE(table, std::string::npos) << result.err;
  EXPECT_THAT(result.err.substr(table),
              ::testing::MatchesRegex("(.|\n)*\n1-0-0-0 D:  [^ ]+ +PASS +7 +0\n    log [^\n]+\n"
                                      "1-0-1-0 E:  [^ ]+ +FAIL +6 +1\n    Memory: [^\n]+\n"
                                      "    log [^\n]+\n"
                                      "2-0-0-0 F:  [^ ]+ +INTERRUPTED +2 +0\n"
                                      "    taken out during its run\n"
                                      "    log: no record, the run did not complete\n"));

  // Every trace line names its drive by its address, as its lines and its log do; each drive ran
  // its own self-test exchange.
  std::map<std::string, int> exchanges;
  std::istringstream commands(ReadFile(trace));
  for (std::string line; std::getline(commands, line);) {
    ASSERT_EQ(line.rfind("DRIVE ", 0), 0u) << line;
    const std::string drive = line.substr(6, line.find(' ', 6) - 6);
    EXPECT_TRUE(drive == "-" || drive == "1-0-0-0" || drive == "1-0-1-0" || drive == "2-0-0-0")
        << line;
    if (line.find(" CDB E6 02 ") != std::string::npos) ++exchanges[drive];
  }
  EXPECT_EQ(exchanges["1-0-0-0"], 7);
  EXPECT_EQ(exchanges["1-0-1-0"], 7);
  EXPECT_EQ(exchanges["2-0-0-0"], 3);

  // Each complete run wrote its record, into the file of its drive's address.
  EXPECT_THAT(ReadFile(folder.File("bench-drive1-0-0-0.log")), HasSubstr("PASS PASS PASS"));
  EXPECT_THAT(ReadFile(folder.File("bench-drive1-0-1-0.log")), HasSubstr("PASS FAIL PASS"));
  EXPECT_FALSE(std::filesystem::exists(folder.File("bench-drive2-0-0-0.log")));

  // Every run kept its history line, the one whose drive was taken out included.
  std::istringstream history(ReadFile(state + "/zelta/history.jsonl"));
  std::map<std::string, json> lines;
  for (std::string line; std::getline(history, line);) {
    const json run = json::parse(line);
    lines[run.at("drive").at("root")] = run;
  }
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines["D:\\"].at("ended"), "completed");
  EXPECT_EQ(lines["E:\\"].at("items").at(1).at("result"), "fail");
  EXPECT_EQ(lines["F:\\"].at("ended"), "interrupted");
  EXPECT_EQ(lines["F:\\"].at("removed"), true);
  EXPECT_TRUE(lines["F:\\"].at("drive").at("index").is_null());
}

TEST(CliWatch, ADriveTakenOutAndPutBackIsTestedAgainAndOthersAreLeftAlone) {
  const CliResult result =
      RunCli({"--simulate=" + Scenario("watch_return"), "run", "--watch", "--json"});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  const json runs = json::parse(result.out);
  ASSERT_EQ(runs.size(), 2u) << result.err;
  for (const json& run : runs) {
    EXPECT_EQ(run.at("drive").at("root"), "D:\\");
    EXPECT_EQ(run.at("ended"), "completed");
  }
  EXPECT_EQ(LinesStartingWith(result.err, "1-0-0-0 D: arrived: ").size(), 2u);
  // The DVD-ROM is seen but not tested.
  EXPECT_THAT(result.err, Not(HasSubstr("1-0-1-0 E:")));
}

TEST(CliWatch, ANoDriveBenchEndsWithNothingTested) {
  const CliResult result = RunCli({"--simulate=" + Scenario("no_drive"), "run", "--watch"});
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_THAT(result.err, HasSubstr("No drive of the supported model was tested."));
}

TEST(CliWatch, DoesNotGoWithChosenDrives) {
  EXPECT_EQ(RunCli({"--simulate", "run", "--watch", "--all"}).exitCode, 64);
  EXPECT_EQ(RunCli({"--simulate", "run", "--watch", "--drive", "1"}).exitCode, 64);
}

}  // namespace
}  // namespace zelta::cli::testing
