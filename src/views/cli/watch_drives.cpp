#include "views/cli/watch_drives.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "app/bench/drive_label.h"
#include "app/bench/exit_codes.h"
#include "app/bench/log_path.h"
#include "app/startup.h"
#include "drive/atapi_device.h"
#include "drive/command_trace.h"
#include "platform/platform.h"
#include "util/printable.h"
#include "views/cli/cli_session.h"
#include "views/cli/console.h"
#include "views/cli/drive_json.h"
#include "views/cli/interrupt.h"
#include "views/cli/watched_run.h"

namespace zelta::cli {

namespace {

using Json = nlohmann::ordered_json;

// How long one wait for a change lasts before Ctrl-C and ended runs are looked at.
constexpr std::uint32_t kWatchStepMs = 250;

// What the watch knows of a drive it has seen.
struct Known {
  WatchedRun* run = nullptr;  // the run in progress; null when none
  bool gone = false;          // taken out while its run went on
};

class Watch {
 public:
  Watch(const CliSession& session, const Options& options)
      : session_(session),
        options_(options),
        request_(BenchRequestOf(options, session.Trace(), session.Certificates())) {
    common_.progress = options.json ? stderr : stdout;
    common_.errors = stderr;
    // Runs start and end at any time: plain lines, each starting with its drive.
    common_.live = false;
    common_.colour = WantsColour(common_.progress);
    if (options.log) logPattern_ = BenchLogPath(options.logFile);
  }

  int Run() {
    // The watch's time line on a virtual clock: runs ending never move it.
    ScopedSessionThread ownTime(Os().SessionThreadOrigin());
    std::unique_ptr<DriveWatch> watch = Os().WatchDrives();
    WriteLine(common_.progress, "Watching for drives; Ctrl-C ends the watch.");
    CatchInterrupt();
    Look();
    bool over = false;
    while (!InterruptRequested()) {
      Reap(false);
      if (over) {
        if (runs_.empty()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(kWatchStepMs));
        continue;
      }
      const DriveWatch::Change change = watch->Wait(kWatchStepMs);
      if (change == DriveWatch::Change::Changed) Look();
      over = change == DriveWatch::Change::Over;
    }
    Reap(true);
    return Finish();
  }

 private:
  // Finds the drives that arrived and starts their runs; forgets the drives that left.
  void Look() {
    std::set<DriveAddress> seen;
    for (bool again = true; again;) {
      again = false;
      std::vector<WatchedRun*> returned;
      AtapiDevice::SetDefaultCommandObserver(session_.Trace());
      AtapiDevice scout(nullptr, [&](const DriveInfo& found) {
        const DriveAddress address = AddressOf(found);
        seen.insert(address);
        const auto it = known_.find(address);
        if (it == known_.end()) return true;
        // Back while its earlier run still winds down: that run ends first.
        if (it->second.gone && it->second.run != nullptr) returned.push_back(it->second.run);
        return false;
      });
      AtapiDevice::SetDefaultCommandObserver(nullptr);
      for (int i = 0; i < scout.GetDriveCount(); ++i) {
        const DriveInfo* info = scout.GetDriveInfo(static_cast<std::uint32_t>(i));
        if (info != nullptr) Arrived(scout, i, *info);
      }
      for (WatchedRun* run : returned) {
        run->Join();
        Ended(run);
        again = true;
      }
      // More new drives than a table holds: the rest on the next pass.
      again = again || scout.DrivesLeftOut() > 0;
    }
    for (auto it = known_.begin(); it != known_.end();) {
      if (seen.count(it->first) != 0) {
        ++it;
      } else if (it->second.run != nullptr) {
        it->second.gone = true;
        ++it;
      } else {
        it = known_.erase(it);
      }
    }
  }

  void Arrived(const AtapiDevice& scout, int index, const DriveInfo& info) {
    Known& known = known_[AddressOf(info)];
    if (!IsSupportedIdentification(info.identification)) return;
    const std::string label = DriveLabel(info);
    WriteLine(common_.progress, label + " arrived: " + Printable(info.identification));
    LogTarget log;
    log.saveLog = options_.log;
    if (log.saveLog) log.path = LogPathForDrive(logPattern_, AddressText(info));
    auto run = std::make_unique<WatchedRun>(scout, index, session_.Trace(), request_, log);
    run->sequence = started_++;
    TerminalSettings settings = common_;
    settings.prefix = label + " ";
    // The drive is made current here, so that no later look at the machine's drives can move
    // its letter before it is opened.
    run->Start(settings);
    known.run = run.get();
    runs_.push_back(std::move(run));
  }

  void Ended(WatchedRun* run) {
    results_[run->sequence] = std::move(run->verdict);
    exitCode_ = WorstExitCode(exitCode_, run->exitCode);
    for (auto it = known_.begin(); it != known_.end(); ++it) {
      if (it->second.run != run) continue;
      if (it->second.gone) {
        known_.erase(it);
      } else {
        it->second.run = nullptr;
      }
      break;
    }
    for (auto it = runs_.begin(); it != runs_.end(); ++it) {
      if (it->get() == run) {
        runs_.erase(it);
        break;
      }
    }
  }

  // Takes in the runs that ended; with all, waits for every one.
  void Reap(bool all) {
    std::vector<WatchedRun*> ended;
    for (const auto& run : runs_) {
      if (all || run->Finished()) ended.push_back(run.get());
    }
    for (WatchedRun* run : ended) {
      run->Join();
      Ended(run);
    }
  }

  int Finish() {
    if (InterruptRequested()) WriteLine(common_.progress, "The watch ended.");
    // In the order the runs started.
    std::vector<DriveVerdict> verdicts;
    verdicts.reserve(results_.size());
    for (auto& [sequence, verdict] : results_) verdicts.push_back(std::move(verdict));
    PrintVerdicts(common_.progress, verdicts);
    if (options_.json) {
      Json list = Json::array();
      for (const DriveVerdict& verdict : verdicts) list.push_back(RunJson(verdict.record));
      PrintJson(stdout, list);
    }
    session_.ReportCommandRefusals(stderr);
    if (results_.empty()) WriteLine(stderr, "No drive of the supported model was tested.");
    return WatchExitCode(!results_.empty(), exitCode_, InterruptRequested());
  }

  const CliSession& session_;
  const Options& options_;
  const BenchRequest request_;
  TerminalSettings common_;
  std::string logPattern_;
  std::map<DriveAddress, Known> known_;
  std::vector<std::unique_ptr<WatchedRun>> runs_;
  std::map<int, DriveVerdict> results_;  // by the order the runs started
  int started_ = 0;
  int exitCode_ = kExitPassed;
};

}  // namespace

int WatchDrives(const CliSession& session, const Options& options) {
  Watch watch(session, options);
  return watch.Run();
}

}  // namespace zelta::cli
