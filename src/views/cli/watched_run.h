#pragma once
// One drive's run under run --watch, on a session and a thread of its own.

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "app/test_log.h"
#include "views/cli/cli_options.h"
#include "views/cli/terminal_view.h"

namespace zelta {
class AtapiDevice;
class TraceWriter;
}  // namespace zelta

namespace zelta::cli {

class WatchedRun {
 public:
  // A session over the scout's table, for its drive at index; nothing is sent yet.
  WatchedRun(const AtapiDevice& scout, int index, std::string label, TraceWriter* trace);
  ~WatchedRun();
  WatchedRun(const WatchedRun&) = delete;
  WatchedRun& operator=(const WatchedRun&) = delete;

  // Makes the drive current and reads its items on the calling thread, then runs its cycles on
  // a thread of its own.
  void Start(const TerminalSettings& settings, const LogTarget& log, const Options& options);
  bool Finished() const { return finished_.load(); }
  void Join();

  nlohmann::ordered_json result;  // the run's object, once it has ended
  int exitCode = 0;
  int sequence = 0;  // the order in which the runs started

 private:
  void Test(const TerminalSettings& settings, const LogTarget& log, const Options& options,
            bool found, const std::array<bool, kItemCount>& offered);
  void Say(std::FILE* stream, const std::string& text) const;

  std::unique_ptr<AtapiDevice> device_;
  int index_;
  std::string label_;
  std::thread thread_;
  std::atomic<bool> finished_{false};
};

}  // namespace zelta::cli
