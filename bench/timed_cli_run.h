/*
 * Runs one self-test inside the calling process and returns its exit code and times. RunCliTimed
 * redirects the state folder, starts both clocks, then opens a session and runs the test while
 * QuietStdout holds stdout on the null device; stderr stays visible.
 */
#pragma once
// zelta-cli's own code for one command, timed, with its progress lines sent nowhere.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include "views/cli/cli_options.h"
#include "views/cli/cli_session.h"
#include "views/cli/commands.h"
#include "views/cli/exit_codes.h"

#ifdef _WIN32
#include <io.h>
#define dup _dup
#define dup2 _dup2
#define fileno _fileno
inline constexpr char kNullDevice[] = "NUL";
#else
#include <unistd.h>
inline constexpr char kNullDevice[] = "/dev/null";
#endif

class QuietStdout {
 public:
  // Duplicated before freopen closes the original descriptor, so the destructor can put it back.
  QuietStdout() : saved_(dup(fileno(stdout))) {
    std::fflush(stdout);
    if (std::FILE* null = std::freopen(kNullDevice, "w", stdout); null == nullptr) saved_ = -1;
  }
  ~QuietStdout() {
    // Flushed while stdout still leads to the null device, or buffered text would appear on the
    // restored one.
    std::fflush(stdout);
    if (saved_ >= 0) dup2(saved_, fileno(stdout));
  }
  QuietStdout(const QuietStdout&) = delete;
  QuietStdout& operator=(const QuietStdout&) = delete;

 private:
  int saved_;
};

struct TimedCliRun {
  int exitCode = -1;
  double wallSeconds = 0.0;
  // The whole process's, threads included.
  double cpuSeconds = 0.0;
};

inline TimedCliRun RunCliTimed(const zelta::cli::Options& options) {
  using namespace zelta::cli;
  TimedCliRun run;
  // Each run keeps its history line as a real one does, in a folder of the benchmark's own.
  static const std::string stateHome =
      (std::filesystem::temp_directory_path() / "zelta-bench-state").string();
#ifdef _WIN32
  _putenv_s("LOCALAPPDATA", stateHome.c_str());
#else
  setenv("XDG_STATE_HOME", stateHome.c_str(), 1);
#endif
  const std::clock_t cpuStart = std::clock();
  const auto wallStart = std::chrono::steady_clock::now();
  {
    // Declared before the session and so destroyed after it, which also silences output from the
    // session's teardown.
    QuietStdout quiet;
    CliSession session;
    run.exitCode = session.Open(options, stderr);
    // Any other code from Open is returned unchanged, and the times then cover no self-test.
    if (run.exitCode == kExitPassed) run.exitCode = RunSelfTest(session, options);
  }
  run.wallSeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
  run.cpuSeconds = static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
  return run;
}
