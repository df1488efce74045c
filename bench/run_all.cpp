// zelta-cli run --all on 1, 2, 4 and 8 supported drives on the simulated PC's real clock, against a
// run of one drive alone (Arg 0). Counters: wall_s, the wall time as a ratio to the single run
// (x_single; the goal is <= 1.05 at 8 drives) and the process's CPU time over the wall time
// (cpu/wall; the goal is < 0.01). Each run takes as long as a real one, about 40 s.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "cli/cli_options.h"
#include "cli/cli_session.h"
#include "cli/commands.h"
#include "cli/exit_codes.h"

#ifdef _WIN32
#include <io.h>
#define dup _dup
#define dup2 _dup2
#define fileno _fileno
constexpr char kNullDevice[] = "NUL";
#else
#include <unistd.h>
constexpr char kNullDevice[] = "/dev/null";
#endif

namespace {

using namespace zelta::cli;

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

// The progress lines go nowhere while a run is measured.
class QuietStdout {
 public:
  QuietStdout() : saved_(dup(fileno(stdout))) {
    std::fflush(stdout);
    if (std::FILE* null = std::freopen(kNullDevice, "w", stdout); null == nullptr) saved_ = -1;
  }
  ~QuietStdout() {
    std::fflush(stdout);
    if (saved_ >= 0) dup2(saved_, fileno(stdout));
  }
  QuietStdout(const QuietStdout&) = delete;
  QuietStdout& operator=(const QuietStdout&) = delete;

 private:
  int saved_;
};

double singleWall = 0.0;

void BM_RunAll(benchmark::State& state) {
  const int drives = static_cast<int>(state.range(0));
  Options options;
  // Each run keeps its history line as a real one does, in a folder of the benchmark's own.
  static const std::string stateHome =
      (std::filesystem::temp_directory_path() / "zelta-bench-state").string();
#ifdef _WIN32
  _putenv_s("LOCALAPPDATA", stateHome.c_str());
#else
  setenv("XDG_STATE_HOME", stateHome.c_str(), 1);
#endif
  options.simulate = true;
  options.scenario = WriteScenario(drives == 0 ? 1 : drives);
  options.command = Command::Run;
  options.all = drives > 0;

  for (auto _ : state) {
    int exitCode = -1;
    const std::clock_t cpuStart = std::clock();
    const auto wallStart = std::chrono::steady_clock::now();
    {
      QuietStdout quiet;
      CliSession session;
      exitCode = session.Open(options, stderr);
      if (exitCode == kExitPassed) exitCode = RunSelfTest(session, options);
    }
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    const double cpu = static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    if (exitCode != kExitPassed) {
      state.SkipWithError("a run did not pass every item");
      break;
    }
    state.counters["wall_s"] = wall;
    state.counters["cpu/wall"] = cpu / wall;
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
