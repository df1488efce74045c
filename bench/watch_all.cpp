// A bench of 32 drives at once: zelta-cli run --watch with 1, 8, 16 and 32 supported drives
// plugged in when it starts, on the simulated PC's real clock, against a run of one drive alone
// (Arg 0). A run takes as long as a real one, about 40 s. Counters:
//   wall_s     wall time of the whole watch
//   x_single   that time as a ratio to the single run (goal: <= 1.05 at 32 drives)
//   cpu/wall   the program's processor time over the wall time (goal: < 0.01, one core)
//   peak_MiB   the program's highest resident memory (VmHWM)
//   MiB/extra  (peak - the single run's peak) / (drives - 1) (goal: < 2)

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli_child.h"

namespace {

// A PC with the given number of KALDOR drives, each with a disc in and all seven items passing.
// Drive letters run out after 23 drives, so the drives sit on ASPI host adapters, eight to one.
std::string WriteScenario(int drives) {
  std::string json = R"({"os": "nt", "clock": "real", "aspi": "present", "drives": [)";
  for (int i = 0; i < drives; ++i) {
    if (i > 0) json += ", ";
    json += R"({"port": )" + std::to_string(i / 8) + R"(, "target": )" + std::to_string(i % 8) +
            R"(, "model": "kd4411r", "medium": true})";
  }
  json += "]}";
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() /
      ("zelta-bench-watch-" + std::to_string(drives) + "-drives.json");
  std::ofstream(path) << json;
  return path.string();
}

double singleWall = 0.0;
double singlePeak = 0.0;

void BM_Watch(benchmark::State& state) {
  const int drives = static_cast<int>(state.range(0));
  std::vector<std::string> args{"--simulate=" + WriteScenario(drives == 0 ? 1 : drives), "run"};
  if (drives > 0) args.emplace_back("--watch");

  for (auto _ : state) {
    const TimedCliRun run = RunCliTimed(args);
    const double peak = run.peakMiB;
    if (run.exitCode != 0) {
      state.SkipWithError("a run did not pass every item");
      break;
    }
    const double wall = run.wallSeconds;
    const double cpu = run.cpuSeconds;
    state.counters["wall_s"] = wall;
    state.counters["cpu/wall"] = cpu / wall;
    state.counters["peak_MiB"] = peak;
    if (drives == 0) {
      singleWall = wall;
      singlePeak = peak;
    }
    if (singleWall > 0) state.counters["x_single"] = wall / singleWall;
    if (drives > 1 && singlePeak > 0) {
      state.counters["MiB/extra"] = (peak - singlePeak) / (drives - 1);
    }
  }
}

BENCHMARK(BM_Watch)
    ->ArgName("drives")
    ->Arg(0)
    ->Arg(1)
    ->Arg(8)
    ->Arg(16)
    ->Arg(32)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
