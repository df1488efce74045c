#pragma once
// One drive's run under run --watch, on a session and a thread of its own.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "app/bench/bench_run.h"
#include "app/bench/verdict_table.h"
#include "views/cli/terminal_view.h"

namespace zelta {
class AtapiDevice;
class TraceWriter;
}  // namespace zelta

namespace zelta::cli {

class WatchedRun {
 public:
  // A session over the scout's table, for its drive at index; nothing is sent yet.
  WatchedRun(const AtapiDevice& scout, int index, TraceWriter* trace, const BenchRequest& request,
             const LogTarget& log);
  ~WatchedRun();
  WatchedRun(const WatchedRun&) = delete;
  WatchedRun& operator=(const WatchedRun&) = delete;

  // Makes the drive current and reads its items on the calling thread, then runs its cycles on
  // a thread of its own.
  void Start(const TerminalSettings& settings);
  bool Finished() const { return finished_.load(); }
  void Join();

  DriveVerdict verdict;  // the run's record and certificate, once it has ended
  int exitCode = 0;
  int sequence = 0;  // the order in which the runs started

 private:
  std::unique_ptr<AtapiDevice> device_;
  BenchRun run_;
  std::thread thread_;
  std::atomic<bool> finished_{false};
};

}  // namespace zelta::cli
