#include "views/cli/several_runs.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/self_test_run.h"
#include "app/startup.h"
#include "drive/atapi_device.h"
#include "drive/command_trace.h"
#include "platform/platform.h"
#include "views/cli/cli_session.h"
#include "views/cli/console.h"
#include "views/cli/drive_json.h"
#include "views/cli/exit_codes.h"
#include "views/cli/interrupt.h"
#include "views/cli/item_discovery.h"
#include "views/cli/live_board.h"
#include "views/cli/run_cycles.h"
#include "views/cli/run_evidence.h"
#include "views/cli/run_report.h"
#include "views/cli/terminal_view.h"

namespace zelta::cli {

namespace {

using Json = nlohmann::ordered_json;
using Outcome = SelfTestRun::Outcome;

constexpr char kDrivePlaceholder[] = "{drive}";

// NOLINTNEXTLINE(bugprone-exception-escape): the JSON value's move is noexcept, as the check misses
struct DriveJob {
  int index = -1;
  std::string label;  // address and letter, as the lines of this drive start
  std::unique_ptr<AtapiDevice> device;
  Json result;
  int exitCode = kExitPassed;
};

// The drives the command line names, in the list's order, each once; empty (reported) when one is
// not in the list or none is of the supported model.
std::vector<int> ChosenDrives(const AtapiDevice& device, const Options& options, int* failure) {
  std::vector<int> chosen;
  if (options.all) {
    for (int i = 0; i < device.GetDriveCount(); ++i) {
      const DriveInfo* info = device.GetDriveInfo(static_cast<std::uint32_t>(i));
      if (info != nullptr && IsSupportedIdentification(info->identification)) chosen.push_back(i);
    }
    if (chosen.empty()) {
      WriteLine(stderr, kUnsupportedDriveMessage);
      *failure = kExitNotMade;
    }
    return chosen;
  }
  for (const int requested : options.drives) {
    if (ChooseDrive(device, requested, stderr) < 0) {
      *failure = kExitUsage;
      return {};
    }
    chosen.push_back(requested);
  }
  std::sort(chosen.begin(), chosen.end());
  chosen.erase(std::unique(chosen.begin(), chosen.end()), chosen.end());
  return chosen;
}

// One drive, as a run of that drive alone goes: its items, then the run.
void TestDrive(DriveJob& job, const TerminalSettings& common, const Options& options, bool saveLog,
               const std::string& logPattern, const CliEvidence& evidence, std::int64_t origin) {
  ScopedSessionThread ownTime(origin);
  const SelfTestFeature feature = DiscoverItems(*job.device, job.index);
  if (!feature.found) {
    if (common.board != nullptr) {
      common.board->Print(common.errors, job.label + " " + kNoFeatureMessage);
    } else {
      WriteLine(common.errors, job.label + " " + kNoFeatureMessage);
    }
    job.result =
        RunJson(RecordRefusal("no-feature", job.device.get(), job.index, evidence.settings));
    job.exitCode = kExitNotMade;
    return;
  }

  TerminalSettings settings = common;
  if (std::string missing; !TickedItems(feature.offered, options, &settings.ticked, &missing)) {
    const std::string text = job.label + " zelta-cli: the drive does not offer " + missing;
    if (common.board != nullptr) {
      common.board->Print(common.errors, text);
    } else {
      WriteLine(common.errors, text);
    }
    job.result =
        RunJson(RecordRefusal(kNotOfferedEnded, job.device.get(), job.index, evidence.settings));
    job.exitCode = kExitNotMade;
    return;
  }
  LogTarget log;
  log.saveLog = saveLog;
  if (saveLog) log.path = LogPathForDrive(logPattern, job.index);
  const CyclesResult result =
      RunCycles(*job.device, job.index, settings, log, CyclesOf(options), evidence.settings);
  KeepRun(result.record, evidence, common.errors);
  job.result = RunJson(result.record);
  job.exitCode = result.exitCode;
}

}  // namespace

int GuardedDriveTest(const std::string& label, std::FILE* errors, const std::function<int()>& test,
                     bool* failed) {
  *failed = false;
  std::string cause;
  try {
    return test();
  } catch (const std::exception& e) {
    cause = e.what();
  } catch (...) {
    cause = "an unknown error";
  }
  *failed = true;
  WriteLine(errors, label + " the test of this drive failed: " + Printable(cause));
  return kExitNotMade;
}

std::string DriveLabel(const DriveInfo& info) {
  std::string label = std::to_string(info.adapter) + "-" + std::to_string(info.path) + "-" +
                      std::to_string(info.target) + "-" + std::to_string(info.lun);
  if (info.rootPath[0] != '\0') label += std::string(" ") + info.rootPath[0] + ":";
  return Printable(label);
}

std::string LogPathForDrive(const std::string& pattern, int index) {
  return LogPathForDrive(pattern, std::to_string(index));
}

std::string LogPathForDrive(const std::string& pattern, const std::string& name) {
  if (pattern.empty()) return pattern;
  const std::string& number = name;
  std::string path = pattern;
  bool replaced = false;
  for (std::size_t at = path.find(kDrivePlaceholder); at != std::string::npos;
       at = path.find(kDrivePlaceholder, at + number.size())) {
    path.replace(at, sizeof kDrivePlaceholder - 1, number);
    replaced = true;
  }
  if (replaced) return path;
  // Stored paths may be Windows paths on any system.
  const std::size_t slash = path.find_last_of("/\\");
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t dot = path.rfind('.');
  const std::size_t insertAt = dot != std::string::npos && dot > nameStart ? dot : path.size();
  return path.insert(insertAt, "-drive" + number);
}

int WorstExitCode(int a, int b) {
  if (a == kExitInterrupted || b == kExitInterrupted) return kExitInterrupted;
  // A drive at fault is what the bench must act on, even beside a drive that was not tested.
  if (a == kExitDriveFault || b == kExitDriveFault) return kExitDriveFault;
  return std::max(a, b);
}

int RunSeveralDrives(const CliSession& session, const Options& options) {
  const CliEvidence evidence = EvidenceFrom(options);
  const CliSession::DriveCheck check = session.CheckDrives(true, stderr);
  if (check != CliSession::DriveCheck::Ok) {
    if (options.json) {
      const char* ended =
          check == CliSession::DriveCheck::NoDrive ? "no-drive" : "unsupported-drive";
      PrintJson(stdout,
                Json::array({RunJson(RecordRefusal(ended, nullptr, -1, evidence.settings))}));
    }
    return kExitNotMade;
  }
  const AtapiDevice& discovered = *session.Device();
  int failure = kExitPassed;
  const std::vector<int> chosen = ChosenDrives(discovered, options, &failure);
  if (chosen.empty()) {
    if (options.json && failure == kExitNotMade) {
      PrintJson(stdout, Json::array({RunJson(
                            RecordRefusal("unsupported-drive", nullptr, -1, evidence.settings))}));
    }
    return failure;
  }

  // Discovery is over: every session is made here, before the first test starts, and none of
  // them discovers again, so no session ever reaches a drive that another one is testing. The
  // runs all start from this moment, as a run of one drive alone would.
  const std::int64_t origin = Os().SessionThreadOrigin();
  std::vector<DriveJob> jobs(chosen.size());
  std::vector<std::string> rows;
  for (std::size_t i = 0; i < chosen.size(); ++i) {
    DriveJob& job = jobs[i];
    job.index = chosen[i];
    const DriveInfo* info = discovered.GetDriveInfo(static_cast<std::uint32_t>(job.index));
    job.label = info != nullptr ? DriveLabel(*info) : std::to_string(job.index);
    job.device = std::make_unique<AtapiDevice>(discovered, session.Trace());
    rows.push_back(job.label + "  waiting ...");
  }

  TerminalSettings common;
  // Standard output carries only the JSON array when one is asked for.
  common.progress = options.json ? stderr : stdout;
  common.errors = stderr;
#ifdef _WIN32
  // The classic console moves no cursor on escape sequences: plain lines there.
  common.live = false;
#else
  common.live = IsTerminal(common.progress);
#endif
  common.colour = WantsColour(common.progress);
  // Read once, before the threads: the settings store is not asked from several at once.
  const std::string logPattern =
      options.log ? (options.logFile.empty() ? StoredLogPath() : options.logFile) : std::string();

  std::unique_ptr<LiveBoard> board;
  if (common.live) board = std::make_unique<LiveBoard>(common.progress, rows);
  common.board = board.get();

  CatchInterrupt();
  std::vector<std::thread> threads;
  threads.reserve(jobs.size());
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    TerminalSettings settings = common;
    settings.prefix = jobs[i].label + " ";
    settings.boardRow = i;
    threads.emplace_back([&job = jobs[i], settings, &options, &logPattern, &evidence, origin] {
      bool failed = false;
      job.exitCode = GuardedDriveTest(
          job.label, settings.errors,
          [&] {
            TestDrive(job, settings, options, options.log, logPattern, evidence, origin);
            return job.exitCode;
          },
          &failed);
      if (failed) {
        // No more commands to a drive whose test broke off: its identity stays unread.
        RunRecord broken = RecordRefusal("failed", nullptr, -1, evidence.settings);
        if (const DriveInfo* info =
                job.device->GetDriveInfo(static_cast<std::uint32_t>(job.index))) {
          broken.driveIndex = job.index;
          broken.drive = *info;
        }
        job.result = RunJson(broken);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  if (board != nullptr) board->Close();

  int exitCode = kExitPassed;
  Json results = Json::array();
  for (DriveJob& job : jobs) {
    exitCode = WorstExitCode(exitCode, job.exitCode);
    results.push_back(std::move(job.result));
    job.device.reset();
  }
  if (exitCode == kExitInterrupted) {
    WriteLine(stderr, "Interrupted: the trays were loaded and no log record was written.");
  }
  if (options.json) PrintJson(stdout, results);
  session.ReportCommandRefusals(stderr);
  return exitCode;
}

}  // namespace zelta::cli
