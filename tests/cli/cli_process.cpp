/*
 * Starts the program at ZELTA_CLI_PATH in a controlled environment, gathers its output and errors
 * through two pipes, and turns its end into an exit code. ReadSome does the reading for both the
 * waiting calls and Finish: it fills result_ and sets a descriptor to -1 once that stream ends.
 * Finish reaps the child and resets pid_, which tells the destructor that no process is left to
 * kill. The free functions handle the files and trace lines that tests compare.
 */
#include "cli/cli_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace zelta::cli::testing {

namespace {

// Starts from the test process's own variables and overrides some. The two folders are fixed once
// per process, so runs share settings and history unless a test passes its own.
std::map<std::string, std::string> SuiteEnvironment() {
  std::map<std::string, std::string> env;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    // Splits at the first '=', so "A=b=c" gives A the value "b=c".
    const std::size_t equals = text.find('=');
    if (equals != std::string::npos) env[text.substr(0, equals)] = text.substr(equals + 1);
  }
  env["ZELTA_VIRTUAL_CLOCK"] = "1";
  env["LC_ALL"] = "C";
  // The native settings file must never be the developer's own.
  static const std::string config = (std::filesystem::temp_directory_path() /
                                     ("zelta-cli-tests-config-" + std::to_string(getpid())))
                                        .string();
  env["XDG_CONFIG_HOME"] = config;
  // Nor the history of runs.
  static const std::string state = (std::filesystem::temp_directory_path() /
                                    ("zelta-cli-tests-state-" + std::to_string(getpid())))
                                       .string();
  env["XDG_STATE_HOME"] = state;
  env.erase("ZELTA_SCENARIO_DIR");
  env.erase("ZELTA_SETTINGS_FILE");
  return env;
}

// Does one read. End of file or a real error clears open; an interrupted read leaves it set so the
// caller tries again.
void Append(int fd, std::string& to, bool& open) {
  char buffer[4096];
  const ssize_t got = read(fd, buffer, sizeof buffer);
  if (got > 0) {
    to.append(buffer, static_cast<std::size_t>(got));
  } else if (got == 0 || errno != EINTR) {
    open = false;
  }
}

}  // namespace

std::string Scenario(const std::string& name) {
  return std::string(ZELTA_CLI_SCENARIOS) + "/" + name + ".json";
}

CliProcess::CliProcess(const std::vector<std::string>& args,
                       const std::map<std::string, std::string>& env, std::uint64_t dataLimit) {
  std::map<std::string, std::string> environment = SuiteEnvironment();
  for (const auto& [name, value] : env) {
    if (value.empty()) {
      environment.erase(name);
    } else {
      environment[name] = value;
    }
  }
  std::vector<std::string> argStrings{ZELTA_CLI_PATH};
  argStrings.insert(argStrings.end(), args.begin(), args.end());
  std::vector<std::string> envStrings;
  for (const auto& [name, value] : environment) envStrings.push_back(name + "=" + value);
  // The pointers lead into argStrings and envStrings, so both must be complete first: growing them
  // could move the strings. execve needs the closing null in both arrays.
  std::vector<char*> argv;
  for (std::string& s : argStrings) argv.push_back(s.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& s : envStrings) envp.push_back(s.data());
  envp.push_back(nullptr);

  int out[2];
  int err[2];
  if (pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe failed");
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    const int devNull = open("/dev/null", O_RDONLY);
    dup2(devNull, STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    close(out[0]);
    close(err[0]);
    if (dataLimit != 0) {
      const rlimit limit{dataLimit, dataLimit};
      setrlimit(RLIMIT_DATA, &limit);
    }
    execve(argv[0], argv.data(), envp.data());
    // Reached only if execve failed. _exit skips the exit handlers and buffered output copied from
    // the test process.
    _exit(127);
  }
  // The parent must drop its write ends, or the reads would never see end of file.
  close(out[1]);
  close(err[1]);
  outFd_ = out[0];
  errFd_ = err[0];
}

// Without Finish the child may still be running; it is killed and reaped so that none outlives the
// test.
CliProcess::~CliProcess() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (outFd_ >= 0) close(outFd_);
  if (errFd_ >= 0) close(errFd_);
}

// Polls both streams together, so a child filling one pipe cannot block while the other is being
// waited on. An interrupted poll counts as a round.
bool CliProcess::ReadSome() {
  pollfd fds[2];
  nfds_t count = 0;
  if (outFd_ >= 0) fds[count++] = {outFd_, POLLIN, 0};
  if (errFd_ >= 0) fds[count++] = {errFd_, POLLIN, 0};
  if (count == 0) return false;
  if (poll(fds, count, -1) < 0) return errno == EINTR;
  for (nfds_t i = 0; i < count; ++i) {
    // A hang-up also goes on to read, which collects any remaining bytes before reporting the end.
    if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
    const bool isOut = fds[i].fd == outFd_;
    bool open = true;
    Append(fds[i].fd, isOut ? result_.out : result_.err, open);
    if (!open) {
      close(fds[i].fd);
      (isOut ? outFd_ : errFd_) = -1;
    }
  }
  return true;
}

// stream and fd refer to members that ReadSome changes, so the loop sees new text and a closed
// stream. Text that arrived earlier matches at once.
bool CliProcess::WaitFor(const std::string& text, const std::string& stream, const int& fd) {
  while (stream.find(text) == std::string::npos) {
    if (fd < 0 || !ReadSome()) return false;
  }
  return true;
}

bool CliProcess::WaitForOutput(const std::string& text) {
  return WaitFor(text, result_.out, outFd_);
}

bool CliProcess::WaitForError(const std::string& text) {
  return WaitFor(text, result_.err, errFd_);
}

void CliProcess::Signal(int signal) {
  if (pid_ > 0) kill(pid_, signal);
}

CliResult CliProcess::Finish() {
  // Drained before waitpid, because a child blocked on a full pipe would never exit.
  while (ReadSome()) {
  }
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  if (WIFEXITED(status)) {
    result_.exitCode = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    // The shell's convention: SIGKILL, 9, becomes 137.
    result_.exitCode = 128 + WTERMSIG(status);
  }
  return result_;
}

CliResult RunCli(const std::vector<std::string>& args,
                 const std::map<std::string, std::string>& env, std::uint64_t dataLimit) {
  CliProcess process(args, env, dataLimit);
  return process.Finish();
}

// The process number keeps parallel test processes apart, the counter objects within one.
// Leftovers under the same name are cleared first.
TempFolder::TempFolder() {
  static std::atomic<int> counter{0};
  path_ = std::filesystem::temp_directory_path() /
          ("zelta-cli-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
  std::filesystem::remove_all(path_);
  std::filesystem::create_directories(path_);
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

bool IsIdentityRead(const std::string& line) {
  const std::size_t at = line.find("CDB ");
  if (at == std::string::npos) return false;
  // Eleven characters are four hex bytes with their spaces, enough to tell these reads from a
  // standard INQUIRY, "12 00 ...".
  const std::string cdb = line.substr(at + 4, 11);
  return cdb == "12 01 80 00" || cdb == "46 02 01 08";
}

// Takes the first unbroken group; later ones stay in lines. With no match both iterators are the
// end, and nothing changes.
std::vector<std::string> TakeIdentityRead(std::vector<std::string>& lines) {
  std::vector<std::string> taken;
  const auto begin = std::find_if(lines.begin(), lines.end(), IsIdentityRead);
  const auto end = std::find_if_not(begin, lines.end(), IsIdentityRead);
  taken.assign(begin, end);
  lines.erase(begin, end);
  return taken;
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

int Count(const std::string& text, const std::string& what) {
  int count = 0;
  // Advancing by one counts overlapping matches: "aa" occurs twice in "aaa".
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
    ++count;
  }
  return count;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  // Replaces existing content. The temporary stream closes at the end of the statement, so the
  // bytes are written out before a child process starts.
  std::ofstream(path, std::ios::binary) << bytes;
}

// A missing history gives no lines; a line that is not valid JSON throws and fails the test.
std::vector<nlohmann::json> HistoryLines(const std::string& state) {
  std::vector<nlohmann::json> lines;
  std::istringstream in(ReadFile(state + "/zelta/history.jsonl"));
  for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
  return lines;
}

}  // namespace zelta::cli::testing
