// zelta-cli history and report over a history of 10,000, 100,000 and 1,000,000 runs (a bench's
// year), started as a shell starts them, output to files or to nowhere. Counters: wall_s and cpu_s,
// microseconds per run (flat when the time is linear), and peak_MiB, the program's highest resident
// size (the goal is under 50 MB at a million runs).

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli_child.h"
#include "typical_run.h"

namespace {

namespace fs = std::filesystem;

// The history of that many runs where the child reads it, written once per size.
void PrepareHistory(int runs) {
  static int written = -1;
  if (written == runs) return;
  const fs::path folder = fs::temp_directory_path() / "zelta-bench-state" / "zelta";
  fs::create_directories(folder);
  zelta::bench::WriteHistory((folder / "history.jsonl").string(), runs);
  written = runs;
}

void Measure(benchmark::State& state, const std::vector<std::string>& args) {
  const int runs = static_cast<int>(state.range(0));
  PrepareHistory(runs);
  for (auto _ : state) {
    const TimedCliRun run = RunCliTimed(args);
    if (run.exitCode != 0) {
      state.SkipWithError("the command did not end with 0");
      break;
    }
    state.counters["wall_s"] = run.wallSeconds;
    state.counters["cpu_s"] = run.cpuSeconds;
    state.counters["us_per_run"] = run.wallSeconds * 1e6 / runs;
    state.counters["peak_MiB"] = run.peakMiB;
  }
}

void BM_History(benchmark::State& state) {
  Measure(state, {"history"});
}

void BM_ReportCsvAndHtml(benchmark::State& state) {
  const fs::path folder = fs::temp_directory_path() / "zelta-bench-reports";
  fs::create_directories(folder);
  Measure(state,
          {"report", "--csv", (folder / "r.csv").string(), "--html", (folder / "r.html").string()});
  fs::remove_all(folder);
}

// One run of each size: a million runs take the better part of a minute.
void Sizes(benchmark::internal::Benchmark* bench) {
  bench->ArgName("runs")->Arg(10000)->Arg(100000)->Arg(1000000);
  bench->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
}
BENCHMARK(BM_History)->Apply(Sizes);
BENCHMARK(BM_ReportCsvAndHtml)->Apply(Sizes);

}  // namespace

BENCHMARK_MAIN();
