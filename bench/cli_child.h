#pragma once
// zelta-cli itself, started as a child process and timed, with its progress lines sent nowhere: the
// wall time, its processor time as the system counts it, and its highest resident memory.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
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

// VmHWM of a running process, in KiB; 0 when it cannot be read.
inline long HighWaterKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return 0;
}

// Starts zelta-cli with args (without the program's name), its output sent nowhere, with the
// variables of extraEnv ("NAME=value") added; -1 when it could not be started.
inline pid_t StartCli(const std::vector<std::string>& args,
                      const std::vector<std::string>& extraEnv = {}) {
  // Each run keeps its history line as a real one does, in a folder of the benchmark's own.
  static const std::string stateHome =
      (std::filesystem::temp_directory_path() / "zelta-bench-state").string();
  setenv("XDG_STATE_HOME", stateHome.c_str(), 1);

  std::vector<std::string> words{ZELTA_CLI_PATH};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  std::vector<std::string> variables(extraEnv);
  for (char** entry = environ; *entry != nullptr; ++entry) variables.emplace_back(*entry);
  std::vector<char*> envp;
  for (std::string& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  return spawned == 0 ? pid : -1;
}

inline TimedCliRun RunCliTimed(const std::vector<std::string>& args) {
  TimedCliRun run;
  const auto wallStart = std::chrono::steady_clock::now();
  const pid_t pid = StartCli(args);
  if (pid < 0) return run;

  // The child's own high-water mark, looked at ten times a second until it ends: its rusage would
  // count the memory of the process that started it too, shared until the program was loaded.
  int status = 0;
  rusage usage{};
  long peakKiB = 0;
  pid_t ended = 0;
  while ((ended = wait4(pid, &status, WNOHANG, &usage)) == 0) {
    peakKiB = std::max(peakKiB, HighWaterKiB(pid));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  if (ended != pid) return run;
  run.wallSeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
  if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  run.cpuSeconds = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
  run.peakMiB = static_cast<double>(peakKiB) / 1024.0;
  return run;
}
