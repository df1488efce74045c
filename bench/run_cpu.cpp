// How much of the processor a full seven-item self-test run takes while it mostly waits: the
// settle waits, the tray and the drive's own test times pass on the simulated PC's real clock.
// The counter "cpu/wall" is the process's CPU time over the run's wall time; the goal is < 0.05.

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>

#include "app/self_test_run.h"
#include "default_drive_run.h"

namespace {

using namespace zelta;

void BM_FullRunCpuShare(benchmark::State& state) {
  DefaultDriveSession session(sim::ClockMode::Real);
  if (!session.Select(state)) return;
  double cpuSeconds = 0;
  double wallSeconds = 0;
  for (auto _ : state) {
    QuietRunView view;
    SelfTestRun run(session.device, view);
    const std::clock_t cpuStart = std::clock();
    const auto wallStart = std::chrono::steady_clock::now();
    const SelfTestRun::Outcome outcome = run.Run();
    wallSeconds +=
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    cpuSeconds += static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    if (outcome != SelfTestRun::Outcome::Completed || view.failed != 0 || view.errors != 0) {
      state.SkipWithError("the run did not complete with seven passes");
      break;
    }
  }
  state.counters["cpu/wall"] = wallSeconds > 0 ? cpuSeconds / wallSeconds : 0.0;
  state.counters["wall_s"] = wallSeconds;
}

BENCHMARK(BM_FullRunCpuShare)->UseRealTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
