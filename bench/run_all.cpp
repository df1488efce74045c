// zelta-cli run --all on 1, 2, 4 and 8 supported drives on the simulated PC's real clock, against a
// run of one drive alone (Arg 0). Counters: wall_s, the wall time as a ratio to the single run
// (x_single; the goal is <= 1.05 at 8 drives) and the process's CPU time over the wall time
// (cpu/wall; the goal is < 0.01). Each run takes as long as a real one, about 40 s.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli_child.h"

namespace {

// A PC with the given number of KALDOR drives, each with a disc in and all seven items passing.
std::string WriteScenario(int drives) {
  std::string json = R"({"os": "nt", "clock": "real", "drives": [)";
  for (int i = 0; i < drives; ++i) {
    if (i > 0) json += ", ";
    json += R"({"letter": ")" + std::string(1, static_cast<char>('D' + i)) + R"(", "port": )" +
            std::to_string(i) + R"(, "target": 0, "model": "kd4411r", "medium": true})";
  }
  json += "]}";
  const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                     ("zelta-bench-" + std::to_string(drives) + "-drives.json");
  std::ofstream(path) << json;
  return path.string();
}

double singleWall = 0.0;

void BM_RunAll(benchmark::State& state) {
  const int drives = static_cast<int>(state.range(0));
  std::vector<std::string> args{"--simulate=" + WriteScenario(drives == 0 ? 1 : drives), "run"};
  if (drives > 0) args.emplace_back("--all");

  for (auto _ : state) {
    const TimedCliRun run = RunCliTimed(args);
    if (run.exitCode != 0) {
      state.SkipWithError("a run did not pass every item");
      break;
    }
    const double wall = run.wallSeconds;
    state.counters["wall_s"] = wall;
    state.counters["cpu/wall"] = run.cpuSeconds / wall;
    if (drives == 0) singleWall = wall;
    if (singleWall > 0) state.counters["x_single"] = wall / singleWall;
  }
}

BENCHMARK(BM_RunAll)
    ->ArgName("drives")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
