// More drives than a drive table holds (16): a bench of 23 drive letters, and 32 drives that only
// ASPI sees. list and run --all take every drive, each index its place in the whole list, and
// every trace line names the drive that sent it.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <ostream>
#include <set>
#include <sstream>
#include <string>

#include "cli/cli_process.h"

namespace zelta::cli::testing {
namespace {

using nlohmann::json;

struct Bench {
  const char* name;
  int drives;
  bool aspi;  // the drives sit on ASPI host adapters, eight to one, without letters
};

void PrintTo(const Bench& bench, std::ostream* os) {
  *os << bench.name;
}

std::string ScenarioFor(const Bench& bench) {
  std::string text = std::string(R"({"os": "nt", "aspi": ")") +
                     (bench.aspi ? "present" : "absent") + R"(", "drives": [)";
  for (int i = 0; i < bench.drives; ++i) {
    if (i > 0) text += ", ";
    text += R"({"port": )" + std::to_string(i / 8) + R"(, "target": )" + std::to_string(i % 8);
    if (!bench.aspi) text += R"(, "letter": ")" + std::string(1, static_cast<char>('D' + i)) + "\"";
    text += R"(, "model": "kd4411r", "medium": true, "powerOnSeconds": 0, "offered": [1]})";
  }
  return text + "]}";
}

class CliManyDrives : public ::testing::TestWithParam<Bench> {};

TEST_P(CliManyDrives, ListAndRunAllTakeEveryDrive) {
  const Bench& bench = GetParam();
  TempFolder folder;
  const std::string scenario = folder.File("bench.json");
  WriteFile(scenario, ScenarioFor(bench));

  const CliResult listed = RunCli({"--simulate=" + scenario, "list", "--json"});
  ASSERT_EQ(listed.exitCode, 0) << listed.err;
  const json drives = json::parse(listed.out);
  ASSERT_EQ(drives.size(), static_cast<std::size_t>(bench.drives));
  std::set<std::pair<int, int>> places;
  for (int i = 0; i < bench.drives; ++i) {
    EXPECT_EQ(drives[static_cast<std::size_t>(i)].at("index"), i);
    places.insert({drives[static_cast<std::size_t>(i)].at("adapter").get<int>(),
                   drives[static_cast<std::size_t>(i)].at("target").get<int>()});
  }
  EXPECT_EQ(places.size(), static_cast<std::size_t>(bench.drives));

  const std::string trace = folder.File("trace.txt");
  const CliResult result = RunCli(
      {"--simulate=" + scenario, "--trace", trace, "run", "--all", "--json", "--no-history"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  const json runs = json::parse(result.out);
  ASSERT_EQ(runs.size(), static_cast<std::size_t>(bench.drives));
  std::map<std::string, int> exchanges;
  std::istringstream in(ReadFile(trace));
  for (std::string line; std::getline(in, line);) {
    if (line.find(" CDB E6 02 ") != std::string::npos)
      ++exchanges[line.substr(0, line.find(" CDB"))];
  }
  for (int i = 0; i < bench.drives; ++i) {
    const json& run = runs[static_cast<std::size_t>(i)];
    EXPECT_EQ(run.at("ended"), "completed") << i;
    // The run names the drive the list names at its index, and its lines in the trace are its own.
    const json& named = run.at("drive");
    json listed = drives[static_cast<std::size_t>(i)];
    listed.erase("formatVersion");
    EXPECT_EQ(named, listed) << i;
    EXPECT_EQ(exchanges["DRIVE " + std::to_string(i)], 1) << i;
  }
  EXPECT_EQ(exchanges.size(), static_cast<std::size_t>(bench.drives));

  // The last drive alone, by its index in the whole list.
  const CliResult last = RunCli({"--simulate=" + scenario, "run", "--drive",
                                 std::to_string(bench.drives - 1), "--json", "--no-history"});
  ASSERT_EQ(last.exitCode, 0) << last.err;
  EXPECT_EQ(json::parse(last.out).at("drive").at("target"),
            drives[static_cast<std::size_t>(bench.drives - 1)].at("target"));
  EXPECT_EQ(json::parse(last.out).at("drive").at("adapter"),
            drives[static_cast<std::size_t>(bench.drives - 1)].at("adapter"));
}

INSTANTIATE_TEST_SUITE_P(Benches, CliManyDrives,
                         ::testing::Values(Bench{"TwentyThreeLetters", 23, false},
                                           Bench{"ThirtyTwoOnAspi", 32, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zelta::cli::testing
