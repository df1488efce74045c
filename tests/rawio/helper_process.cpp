/*
 * Starts child processes on a given descriptor, waits for them with a time limit, and writes shell
 * scripts that answer with fixed bytes. Scripts in one tree append a line to the same `starts`
 * file as they run, so counting its lines tells a test how often a helper was launched.
 */
#include "helper_process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

namespace zelta::linux_os::testing {

pid_t SpawnWithPipe(const std::string& program, int fd) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fd, 0);
  posix_spawn_file_actions_adddup2(&actions, fd, 1);
  std::string path = program;
  char* argv[] = {path.data(), nullptr};
  char* envp[] = {nullptr};
  pid_t pid = -1;
  const int error = ::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, envp);
  posix_spawn_file_actions_destroy(&actions);
  return error == 0 ? pid : -1;
}

int WaitBounded(pid_t pid) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return status;
}

std::string ScriptedHelper(const TempTree& tree, const std::string& name,
                           const std::vector<std::uint8_t>& bytes, bool stay) {
  std::ostringstream octal;
  for (std::uint8_t byte : bytes) {
    char text[8];
    // Always three octal digits, so that a digit that follows is not taken into the escape: 0x01
    // then '7' gives \001\067.
    std::snprintf(text, sizeof text, "\\%03o", byte);
    octal << text;
  }
  const std::string path = tree.Root() + "/" + name;
  std::ofstream script(path);
  script << "#!/bin/sh\n"
         << "echo started >> '" << tree.Root() << "/starts'\n"
         << "printf '" << octal.str() << "'\n";
  if (stay) script << "exec /bin/cat > /dev/null\n";
  // Closed before anyone runs it: this flushes the text, and Linux refuses to execute a file still
  // open for writing.
  script.close();
  ::chmod(path.c_str(), 0755);
  return path;
}

int Starts(const TempTree& tree) {
  std::ifstream in(tree.Root() + "/starts");
  int count = 0;
  for (std::string line; std::getline(in, line);) ++count;
  return count;
}

}  // namespace zelta::linux_os::testing
