// A bench of 32 drives at once: zelta-cli run --watch with 1, 8, 16 and 32 supported drives
// plugged in when it starts, on the simulated PC's real clock, against a run of one drive alone
// (Arg 0). A run takes as long as a real one, about 40 s. Counters:
//   wall_s     wall time of the whole watch
//   x_single   that time as a ratio to the single run (goal: <= 1.05 at 32 drives)
//   cpu/wall   the process's CPU time, less the memory sampler's, over the wall time (goal: < 0.01,
//              one core)
//   peak_MiB   the highest resident memory while it ran
//   MiB/extra  (peak - the single run's peak) / (drives - 1) (goal: < 2)

#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "timed_cli_run.h"

namespace {

using namespace zelta::cli;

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

// Resident memory, from /proc/self/statm.
double ResidentMiB() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0;
  long resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) /
         (1024.0 * 1024.0);
}

double ThisThreadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The highest resident memory while it lives, looked at ten times a second. Its own processor
// time is the bench's, not the program's: it is kept, to be taken off the process's.
class PeakMemory {
 public:
  PeakMemory()
      : thread_([this] {
          while (!stop_.load()) {
            const double now = ResidentMiB();
            if (now > peak_.load()) peak_.store(now);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
          }
          ownCpu_.store(ThisThreadCpuSeconds());
        }) {}
  ~PeakMemory() { Stop(); }
  double Stop() {
    stop_.store(true);
    if (thread_.joinable()) thread_.join();
    return peak_.load();
  }
  double OwnCpuSeconds() const { return ownCpu_.load(); }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<double> peak_{0.0};
  std::atomic<double> ownCpu_{0.0};
  std::thread thread_;
};

double singleWall = 0.0;
double singlePeak = 0.0;

void BM_Watch(benchmark::State& state) {
  const int drives = static_cast<int>(state.range(0));
  Options options;
  options.simulate = true;
  options.scenario = WriteScenario(drives == 0 ? 1 : drives);
  options.command = Command::Run;
  options.watch = drives > 0;

  for (auto _ : state) {
    PeakMemory memory;
    const TimedCliRun run = RunCliTimed(options);
    const double peak = memory.Stop();
    if (run.exitCode != kExitPassed) {
      state.SkipWithError("a run did not pass every item");
      break;
    }
    const double wall = run.wallSeconds;
    const double cpu = run.cpuSeconds - memory.OwnCpuSeconds();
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
