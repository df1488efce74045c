#include "views/cli/several_runs.h"

#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/bench/bench_run.h"
#include "app/bench/drive_choice.h"
#include "app/bench/drive_label.h"
#include "app/bench/exit_codes.h"
#include "app/bench/log_path.h"
#include "app/bench/verdict_table.h"
#include "app/record/run_evidence.h"
#include "drive/atapi_device.h"
#include "drive/command_trace.h"
#include "platform/platform.h"
#include "util/printable.h"
#include "views/cli/cli_session.h"
#include "views/cli/console.h"
#include "views/cli/drive_json.h"
#include "views/cli/interrupt.h"
#include "views/cli/live_board.h"
#include "views/cli/terminal_view.h"

namespace zelta::cli {

namespace {

using Json = nlohmann::ordered_json;

// NOLINTNEXTLINE(bugprone-exception-escape): the JSON value's move is noexcept, as the check misses
struct DriveJob {
  int index = -1;       // in the whole list
  int tableIndex = -1;  // in the table of its session
  std::string label;    // address and letter, as the lines of this drive start
  std::unique_ptr<AtapiDevice> device;
  DriveVerdict verdict;
  int exitCode = kExitPassed;
};

// One drive, as a run of that drive alone goes, on its own time line.
int TestDrive(DriveJob& job, const TerminalSettings& settings, const BenchRequest& request,
              const std::string& logPattern, std::int64_t origin) {
  ScopedSessionThread ownTime(origin);
  LogTarget log;
  log.saveLog = request.log;
  if (request.log) log.path = LogPathForDrive(logPattern, job.index);
  BenchRun run(*job.device, job.tableIndex, request, DrivePlace::AmongSeveral, log, job.index);
  run.Discover();
  TerminalDriveView view(settings);
  const DriveRunResult result = run.Run(view);
  job.verdict = {result.record, result.certificate};
  return result.exitCode;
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

int RunSeveralDrives(const CliSession& session, const Options& options) {
  const BenchRequest request = BenchRequestOf(options, session.Trace(), session.Certificates());
  if (const int refused = session.Refusal(options, false); refused != kExitPassed) return refused;
  if (!session.SupportedDriveReported()) return session.RefuseBench(options, request, true);
  const DriveCatalog& discovered = *session.Drives();
  const DriveChoice choice = ChooseDrives(discovered, options.all, options.drives);
  if (choice.drives.empty()) return RefuseChoice(options, choice);

  // Discovery is over: every session is made here, before the first test starts, and none of
  // them discovers again, so no session ever reaches a drive that another one is testing. The
  // runs all start from this moment, as a run of one drive alone would.
  const std::int64_t origin = Os().SessionThreadOrigin();
  std::vector<DriveJob> jobs(choice.drives.size());
  std::vector<std::string> rows;
  for (std::size_t i = 0; i < choice.drives.size(); ++i) {
    DriveJob& job = jobs[i];
    job.index = choice.drives[i];
    const DriveInfo* info = discovered.Info(job.index);
    job.label = info != nullptr ? DriveLabel(*info) : std::to_string(job.index);
    job.tableIndex = discovered.IndexInTable(job.index);
    job.device = std::make_unique<AtapiDevice>(discovered.TableOf(job.index),
                                               discovered.ObserverOf(job.index));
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
  const std::string logPattern = options.log ? BenchLogPath(options.logFile) : std::string();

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
    threads.emplace_back([&job = jobs[i], settings, &request, &logPattern, origin, &discovered] {
      bool failed = false;
      job.exitCode = GuardedDriveTest(
          job.label, settings.errors,
          [&] { return TestDrive(job, settings, request, logPattern, origin); }, &failed);
      if (failed) {
        // No more commands to a drive whose test broke off; it keeps its line all the same.
        job.verdict = {RefuseBench(&discovered, {job.index}, "failed", request,
                                   [&settings](const std::string& warning) {
                                     WriteLine(settings.errors, Printable(warning));
                                   })
                           .front(),
                       {}};
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  if (board != nullptr) board->Close();

  int exitCode = kExitPassed;
  Json results = Json::array();
  std::vector<DriveVerdict> verdicts;
  for (DriveJob& job : jobs) {
    exitCode = WorstExitCode(exitCode, job.exitCode);
    results.push_back(RunJson(job.verdict.record));
    verdicts.push_back(std::move(job.verdict));
    job.device.reset();
  }
  if (exitCode == kExitInterrupted) {
    WriteLine(stderr, "Interrupted: the trays were loaded and no log record was written.");
  }
  PrintVerdicts(common.progress, verdicts);
  if (options.json) PrintJson(stdout, results);
  session.ReportCommandRefusals(stderr);
  return exitCode;
}

}  // namespace zelta::cli
