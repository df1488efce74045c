#pragma once
// zelta-cli itself, started as a child process and timed, with its progress lines sent nowhere: the
// wall time, its processor time and its highest resident memory, as the system counts them.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

struct TimedCliRun {
  int exitCode = -1;  // -1: it could not be started, or a signal ended it
  double wallSeconds = 0.0;
  double cpuSeconds = 0.0;  // user and system, all its threads
  double peakMiB = 0.0;
};

inline double Seconds(const timeval& time) {
  return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

// args: zelta-cli's, without the program's name.
inline TimedCliRun RunCliTimed(const std::vector<std::string>& args) {
  TimedCliRun run;
  // Each run keeps its history line as a real one does, in a folder of the benchmark's own.
  static const std::string stateHome =
      (std::filesystem::temp_directory_path() / "zelta-bench-state").string();
  setenv("XDG_STATE_HOME", stateHome.c_str(), 1);

  std::vector<std::string> words{ZELTA_CLI_PATH};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  const auto wallStart = std::chrono::steady_clock::now();
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return run;

  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) return run;
  run.wallSeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
  if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  run.cpuSeconds = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
  // Linux counts it in KiB.
  run.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
  return run;
}
