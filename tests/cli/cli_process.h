#pragma once
// Runs the built zelta-cli as a child process with its own environment and collects what it
// printed and how it ended.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace zelta::cli::testing {

struct CliResult {
  int exitCode = -1;  // 128 + signal number when a signal ended it
  std::string out;
  std::string err;
};

// A scenario file of the terminal suite.
std::string Scenario(const std::string& name);

class CliProcess {
 public:
  // args without the program name. env adds to (or, with an empty value, removes from) the
  // suite's environment, which puts the simulated PC on the virtual clock and uses the C locale.
  // dataLimit, when not 0, bounds the program's data (RLIMIT_DATA, bytes): a machine short of
  // memory.
  explicit CliProcess(const std::vector<std::string>& args,
                      const std::map<std::string, std::string>& env = {},
                      std::uint64_t dataLimit = 0);
  ~CliProcess();
  CliProcess(const CliProcess&) = delete;
  CliProcess& operator=(const CliProcess&) = delete;

  // Reads until standard output (or standard error) holds text; false when the program closed
  // that stream first.
  bool WaitForOutput(const std::string& text);
  bool WaitForError(const std::string& text);
  void Signal(int signal);
  // Reads both streams to their end and waits for the program.
  CliResult Finish();

 private:
  // One round of reading; false when both streams are closed.
  bool ReadSome();
  bool WaitFor(const std::string& text, const std::string& stream, const int& fd);

  pid_t pid_ = -1;
  int outFd_ = -1;
  int errFd_ = -1;
  CliResult result_;
};

CliResult RunCli(const std::vector<std::string>& args,
                 const std::map<std::string, std::string>& env = {}, std::uint64_t dataLimit = 0);

// A fresh folder for one test's files, removed with the object.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  std::string File(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

std::string ReadFile(const std::string& path);
// How often what occurs in text.
int Count(const std::string& text, const std::string& what);

// A line of the serial number's read: the unit serial number page (INQUIRY VPD 0x80), or the
// serial number feature (GET CONFIGURATION) when the page has none.
bool IsIdentityRead(const std::string& line);
// Before a run's first command, after the drive's items were read, its serial number is read (list
// reads each drive's too). Takes the first such lines out of a drive's trace and returns them.
std::vector<std::string> TakeIdentityRead(std::vector<std::string>& lines);
void WriteFile(const std::string& path, const std::string& bytes);
// The history lines a run under XDG_STATE_HOME=state left, parsed.
std::vector<nlohmann::json> HistoryLines(const std::string& state);

}  // namespace zelta::cli::testing
