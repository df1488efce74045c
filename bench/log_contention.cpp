// Fifty zelta-cli runs at once appending to one log on slow storage: every fsync takes 300 ms
// longer (an LD_PRELOAD shim, as a slow USB stick or a network share would), so the last writer
// waits about fifteen seconds for its turn. Counters: records found in the log (the goal is all
// 50), runs that did not end with 0, and the wall time from the first start to the last end.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli_child.h"

namespace {

constexpr int kWriters = 50;

int CountRecords(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  int records = 0;
  for (std::string line; std::getline(in, line);) records += line.rfind("TEST DATE - ", 0) == 0;
  return records;
}

void BM_FiftyWritersOnSlowStorage(benchmark::State& state) {
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / "zelta-bench-contention";
  std::filesystem::create_directories(folder);
  const std::string scenario = (folder / "one.json").string();
  std::ofstream(scenario) << R"({"drives": [{"letter": "E", "model": "kd4411r", "medium": true,
                                  "powerOnSeconds": 0, "offered": [1]}]})";
  const std::string log = (folder / "bench.log").string();
  const std::vector<std::string> env{"LD_PRELOAD=" ZELTA_SLOW_SYNC_PATH, "ZELTA_SLOW_SYNC_MS=300",
                                     "ZELTA_VIRTUAL_CLOCK=1"};
  for (auto _ : state) {
    std::filesystem::remove(log);
    const auto start = std::chrono::steady_clock::now();
    std::vector<pid_t> runs;
    runs.reserve(kWriters);
    for (int i = 0; i < kWriters; ++i) {
      runs.push_back(
          StartCli({"--simulate=" + scenario, "run", "--log", log, "--no-history"}, env));
    }
    int failed = 0;
    for (const pid_t pid : runs) {
      int status = 0;
      if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
          WEXITSTATUS(status) != 0) {
        ++failed;
      }
    }
    state.counters["wall_s"] =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.counters["records"] = CountRecords(log);
    state.counters["failed_runs"] = failed;
  }
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_FiftyWritersOnSlowStorage)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
