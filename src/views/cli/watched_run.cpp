/*
 * Carries one drive's run from setup to result: Start discovers on the caller's thread and
 * launches the worker, which fills verdict and exitCode, and after Join the owner may take them.
 */
#include "views/cli/watched_run.h"

#include "drive/atapi_device.h"
#include "drive/command_trace.h"
#include "platform/platform.h"

namespace zelta::cli {

WatchedRun::WatchedRun(const AtapiDevice& scout, int index, TraceWriter* trace,
                       const BenchRequest& request, const LogTarget& log)
    : device_(std::make_unique<AtapiDevice>(scout, trace)),
      run_(*device_, index, request, DrivePlace::Watched, log) {}

WatchedRun::~WatchedRun() {
  // A std::thread destroyed while joinable ends the program, and the worker still uses this
  // object's members.
  Join();
}

void WatchedRun::Join() {
  if (thread_.joinable()) thread_.join();
}

void WatchedRun::Start(const TerminalSettings& settings) {
  run_.Discover();
  // The run's own time line starts once its drive is current.
  const std::int64_t origin = Os().SessionThreadOrigin();
  // The settings are captured by value because the caller's may be gone while the thread runs.
  thread_ = std::thread([this, settings, origin] {
    {
      ScopedSessionThread ownTime(origin);
      TerminalDriveView view(settings);
      const DriveRunResult ended = run_.Run(view);
      verdict = {ended.record, ended.certificate};
      exitCode = ended.exitCode;
    }
    // Stored last, so whoever sees Finished() return true also sees the complete verdict and
    // exitCode.
    finished_.store(true);
  });
}

}  // namespace zelta::cli
