/*
 * Runs the self-test once on one drive and reports it as text, optional JSON and an exit code.
 * RunSelfTest checks the session, chooses a drive, discovers its items, and only then builds the
 * view and the run that share the device. Each way out before the run returns early with its own
 * exit code. Afterwards the results held by the run and the records held by the view are merged
 * into one JSON object.
 */
#include <cmath>
#include <cstdio>
#include <string>

#include "app/self_test_run.h"
#include "app/startup.h"
#include "cli/cli_session.h"
#include "cli/commands.h"
#include "cli/console.h"
#include "cli/drive_json.h"
#include "cli/exit_codes.h"
#include "cli/interrupt.h"
#include "cli/item_discovery.h"
#include "cli/terminal_view.h"
#include "drive/atapi_device.h"
#include "util/os_info.h"

namespace zelta::cli {

namespace {

using Json = nlohmann::ordered_json;
using Outcome = SelfTestRun::Outcome;

// The path the window would log to: LOG_PATH without its surrounding blanks; empty when unset.
std::string StoredLogPath() {
  OSInfo osInfo;
  char buffer[OSInfo::kRegistryBufferSize] = {};
  if (!osInfo.ReadRegistryString("ZELTA", "LOG_PATH", buffer)) return {};
  return TrimLogPath(buffer, sizeof buffer);
}

const char* OutcomeName(Outcome outcome) {
  switch (outcome) {
    case Outcome::NothingTicked:
      return "nothing-ticked";
    case Outcome::TrayOutFailed:
      return "tray-out-failed";
    case Outcome::TrayInFailed:
      return "tray-in-failed";
    case Outcome::Completed:
      return "completed";
    case Outcome::Stopped:
      return "interrupted";
  }
  return "unknown";
}

// Results are three-valued: 1 and 0 are verdicts, and any other value means the item has none.
const char* ResultName(std::uint8_t result) {
  if (result == 1) return "pass";
  if (result == 0) return "fail";
  return "not-run";
}

// Milliseconds are all a stopwatch reading means here.
double Rounded(double seconds) {
  // For example, 12.34567 s becomes 12345.67, rounds to 12346 and is returned as 12.346.
  return std::round(seconds * 1000.0) / 1000.0;
}

Json RunJson(const Json& drive, const Json& items, const char* ended) {
  return {{"drive", drive}, {"items", items}, {"ended", ended}};
}

Json ItemsJson(const SelfTestRun& run, const TerminalView& view) {
  Json items = Json::array();
  for (int itemIndex = 0; itemIndex < kItemCount; ++itemIndex) {
    const SelfTestItem& item = ItemAt(itemIndex);
    // Two index spaces meet here: the run stores results by testIndex, the view stores records by
    // itemIndex. Swapping them would pair a caption with another item's verdict.
    const std::uint8_t result = run.Results()[static_cast<std::size_t>(item.testIndex)];
    const ItemRecord& record = view.Records()[static_cast<std::size_t>(itemIndex)];
    // An item without a verdict in the view gets null for its seconds, so that it can't be
    // mistaken for one that took 0 s.
    items.push_back(
        {{"name", item.caption},
         {"testIndex", item.testIndex},
         {"result", ResultName(result)},
         {"seconds",
          record.result == ItemResult::NotRun ? Json() : Json(Rounded(record.seconds))}});
  }
  return items;
}

// A completed run fails on a single 0 among the results; items that were not run do not count
// against it. Tray failures and an empty selection share the default branch.
int ExitCodeOf(Outcome outcome, const SelfTestRun& run) {
  switch (outcome) {
    case Outcome::Completed:
      for (const std::uint8_t result : run.Results()) {
        if (result == 0) return kExitTestFailed;
      }
      return kExitPassed;
    case Outcome::Stopped:
      return kExitInterrupted;
    default:
      return kExitNotMade;
  }
}

}  // namespace

int RunSelfTest(const CliSession& session, const Options& options) {
  const CliSession::DriveCheck check = session.CheckDrives(true, stderr);
  if (check != CliSession::DriveCheck::Ok) {
    if (options.json) {
      const char* ended =
          check == CliSession::DriveCheck::NoDrive ? "no-drive" : "unsupported-drive";
      // A script that asked for JSON gets an object even here, with a null drive and no items.
      PrintJson(stdout, RunJson(Json(), Json::array(), ended));
    }
    return kExitNotMade;
  }
  AtapiDevice& device = *session.Device();
  const int index = ChooseDrive(device, options.drive, stderr);
  // A negative index after an explicit drive number is a usage error; without one, the test simply
  // could not be made.
  if (index < 0) return options.drive >= 0 ? kExitUsage : kExitNotMade;
  const DriveInfo* info = device.GetDriveInfo(static_cast<std::uint32_t>(index));
  const Json drive = info != nullptr ? DriveJson(index, *info) : Json();

  const SelfTestFeature feature = DiscoverItems(device, index);
  if (!feature.found) {
    WriteLine(stderr, kNoFeatureMessage);
    if (options.json) PrintJson(stdout, RunJson(drive, Json::array(), "no-feature"));
    session.ReportCommandRefusals(stderr);
    return kExitNotMade;
  }

  TerminalSettings settings;
  // Standard output carries only the JSON object when one is asked for.
  settings.progress = options.json ? stderr : stdout;
  settings.errors = stderr;
  // Both terminal checks look at the progress stream, so it must be chosen before them.
  settings.live = IsTerminal(settings.progress);
  settings.colour = WantsColour(settings.progress);
  settings.ticked = feature.offered;
  settings.saveLog = options.log;
  if (options.log) settings.logPath = options.logFile.empty() ? StoredLogPath() : options.logFile;
  TerminalView view(settings);

  // Interrupts are caught only from here on, just before the run starts.
  CatchInterrupt();
  SelfTestRun run(device, view);
  const Outcome outcome = run.Run();
  // Closing ends a line still open on the terminal, so the messages and JSON below start on a
  // fresh one.
  view.Close(outcome == Outcome::Stopped ? "interrupted" : "");
  if (outcome == Outcome::Stopped) {
    WriteLine(stderr, "Interrupted: the tray was loaded and no log record was written.");
  }

  if (options.json) PrintJson(stdout, RunJson(drive, ItemsJson(run, view), OutcomeName(outcome)));
  session.ReportCommandRefusals(stderr);
  return ExitCodeOf(outcome, run);
}

}  // namespace zelta::cli
