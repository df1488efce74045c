// Whether a simulated PC that serves a drive for days keeps its memory flat: 10,000 full
// seven-item runs on the default scenario's KALDOR, one after another on the same PC and session,
// as a kernel drive serves run after run. The counters are the process's resident memory after
// the first 1,000 runs (by then the PC's command log holds its whole window) and after all of
// them, and the growth in between (the goal: none beyond what the allocator keeps).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "app/self_test_run.h"
#include "default_drive_run.h"

namespace {

using namespace zelta;

constexpr int kWarmUpRuns = 1000;
constexpr int kRuns = 10000;

// Resident memory in KiB, from /proc/self/statm; 0 when it cannot be read.
double ResidentKiB() {
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  if (statm == nullptr) return 0;
  unsigned long size = 0;
  unsigned long resident = 0;
  const int read = std::fscanf(statm, "%lu %lu", &size, &resident);
  std::fclose(statm);
  return read == 2
             ? static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1024.0
             : 0;
}

void BM_TenThousandRunsInFlatMemory(benchmark::State& state) {
  DefaultDriveSession session(sim::ClockMode::Virtual);
  if (!session.Select(state)) return;
  double warm = 0;
  double end = 0;
  for (auto _ : state) {
    for (int run = 1; run <= kRuns; ++run) {
      QuietRunView view;
      SelfTestRun selfTest(session.device, view);
      if (selfTest.Run() != SelfTestRun::Outcome::Completed || view.failed != 0) {
        state.SkipWithError("a run did not complete with seven passes");
        return;
      }
      if (run == kWarmUpRuns) warm = ResidentKiB();
    }
    end = ResidentKiB();
  }
  state.counters["commands"] = static_cast<double>(session.pc->CommandCount());
  state.counters["rss_1000_runs_KiB"] = warm;
  state.counters["rss_10000_runs_KiB"] = end;
  state.counters["growth_KiB"] = end - warm;
}

BENCHMARK(BM_TenThousandRunsInFlatMemory)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
