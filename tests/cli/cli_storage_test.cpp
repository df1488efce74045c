// Slow and failing storage under the log and the history (fsync made slow or failing with an
// LD_PRELOAD shim): writers of the same log take their turns however long each takes, and a line
// the disk did not store is not reported as kept.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cli/cli_process.h"

namespace zelta::cli::testing {
namespace {

using ::testing::HasSubstr;

// The shim before the C library, and the given settings; a sanitizer's runtime lets it come first.
std::map<std::string, std::string> WithShim(std::map<std::string, std::string> env) {
  env["LD_PRELOAD"] = ZELTA_SLOW_SYNC_PATH;
  const char* asan = std::getenv("ASAN_OPTIONS");
  env["ASAN_OPTIONS"] = std::string(asan != nullptr ? asan : "") + (asan != nullptr ? ":" : "") +
                        "verify_asan_link_order=0";
  return env;
}

// Twenty runs at once, each sync 300 ms: the last writer waits about six seconds, longer than
// anyone else's lock is waited for.
TEST(CliStorage, WritersOnSlowStorageAllGetTheirTurn) {
  TempFolder folder;
  const std::string log = folder.File("bench.log");
  constexpr int kWriters = 20;
  std::vector<std::unique_ptr<CliProcess>> runs;
  runs.reserve(kWriters);
  for (int i = 0; i < kWriters; ++i) {
    runs.push_back(
        std::make_unique<CliProcess>(std::vector<std::string>{"--simulate=" + Scenario("one_item"),
                                                              "run", "--log", log, "--no-history"},
                                     WithShim({{"ZELTA_SLOW_SYNC_MS", "300"}})));
  }
  for (auto& run : runs) {
    const CliResult result = run->Finish();
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");
  }
  EXPECT_EQ(Count(ReadFile(log), "TEST DATE - "), kWriters);
}

TEST(CliStorage, AHistoryLineTheDiskDidNotStoreIsNotKept) {
  TempFolder folder;
  const std::string state = folder.File("state");
  const CliResult result =
      RunCli({"--simulate=" + Scenario("one_item"), "run"},
             WithShim({{"XDG_STATE_HOME", state}, {"ZELTA_FAILING_SYNC", "history.jsonl"}}));
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_THAT(result.err, HasSubstr("The run was not kept in the history: cannot write "));
  EXPECT_EQ(ReadFile(state + "/zelta/history.jsonl"), "");
}

}  // namespace
}  // namespace zelta::cli::testing
