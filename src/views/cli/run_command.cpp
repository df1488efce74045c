#include <array>
#include <cstdio>
#include <string>

#include "app/self_test_run.h"
#include "app/startup.h"
#include "drive/atapi_device.h"
#include "views/cli/cli_session.h"
#include "views/cli/commands.h"
#include "views/cli/console.h"
#include "views/cli/drive_json.h"
#include "views/cli/exit_codes.h"
#include "views/cli/interrupt.h"
#include "views/cli/item_discovery.h"
#include "views/cli/run_cycles.h"
#include "views/cli/run_evidence.h"
#include "views/cli/run_report.h"
#include "views/cli/several_runs.h"
#include "views/cli/terminal_view.h"
#include "views/cli/watch_drives.h"

namespace zelta::cli {

namespace {

using Outcome = SelfTestRun::Outcome;

}  // namespace

int RunSelfTest(const CliSession& session, const Options& options) {
  if (options.watch) return WatchDrives(session, options);
  if (options.all || options.drives.size() > 1) return RunSeveralDrives(session, options);
  const CliEvidence evidence = EvidenceFrom(options);
  const CliSession::DriveCheck check = session.CheckDrives(true, stderr);
  if (check != CliSession::DriveCheck::Ok) {
    if (options.json) {
      const char* ended =
          check == CliSession::DriveCheck::NoDrive ? "no-drive" : "unsupported-drive";
      PrintJson(stdout, RunJson(RecordRefusal(ended, nullptr, -1, evidence.settings)));
    }
    return kExitNotMade;
  }
  AtapiDevice& device = *session.Device();
  const int index = ChooseDrive(device, options.drive, stderr);
  if (index < 0) return options.drive >= 0 ? kExitUsage : kExitNotMade;

  const SelfTestFeature feature = DiscoverItems(device, index);
  if (!feature.found) {
    WriteLine(stderr, kNoFeatureMessage);
    if (options.json) {
      PrintJson(stdout, RunJson(RecordRefusal("no-feature", &device, index, evidence.settings)));
    }
    session.ReportCommandRefusals(stderr);
    return kExitNotMade;
  }

  std::array<bool, kItemCount> ticked{};
  if (std::string missing; !TickedItems(feature.offered, options, &ticked, &missing)) {
    WriteLine(stderr, "zelta-cli: the drive does not offer " + missing);
    if (options.json) {
      PrintJson(stdout,
                RunJson(RecordRefusal(kNotOfferedEnded, &device, index, evidence.settings)));
    }
    return kExitNotMade;
  }

  TerminalSettings settings;
  // Standard output carries only the JSON object when one is asked for.
  settings.progress = options.json ? stderr : stdout;
  settings.errors = stderr;
  settings.live = IsTerminal(settings.progress);
  settings.colour = WantsColour(settings.progress);
  settings.ticked = ticked;
  LogTarget log;
  log.saveLog = options.log;
  if (options.log) log.path = options.logFile.empty() ? StoredLogPath() : options.logFile;

  CatchInterrupt();
  const CyclesResult result =
      RunCycles(device, index, settings, log, CyclesOf(options), evidence.settings);
  if (result.outcome == Outcome::Stopped) {
    WriteLine(stderr, "Interrupted: the tray was loaded and no log record was written.");
  }

  KeepRun(result.record, evidence, stderr);
  if (options.json) PrintJson(stdout, RunJson(result.record));
  session.ReportCommandRefusals(stderr);
  return result.exitCode;
}

}  // namespace zelta::cli
