#include "cli/run_report.h"

#include <cmath>
#include <cstdint>

#include "app/startup.h"
#include "cli/exit_codes.h"
#include "cli/terminal_view.h"
#include "util/os_info.h"

namespace zelta::cli {

namespace {

using Json = nlohmann::ordered_json;
using Outcome = SelfTestRun::Outcome;

const char* ResultName(std::uint8_t result) {
  if (result == 1) return "pass";
  if (result == 0) return "fail";
  return "not-run";
}

// Milliseconds are all a stopwatch reading means here.
double Rounded(double seconds) {
  return std::round(seconds * 1000.0) / 1000.0;
}

}  // namespace

std::string StoredLogPath() {
  OSInfo osInfo;
  char buffer[OSInfo::kRegistryBufferSize] = {};
  if (!osInfo.ReadRegistryString("ZELTA", "LOG_PATH", buffer)) return {};
  return TrimLogPath(buffer, sizeof buffer);
}

RunRecordWriter LogRecordWriter(const LogTarget& target, OperatorBoxes& boxes) {
  return [&target, &boxes](const RunResults& results) {
    WriteTestLog(target, results.data(), kItemCount, boxes);
  };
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

Json RunJson(const Json& drive, const Json& items, const char* ended) {
  return {{"drive", drive}, {"items", items}, {"ended", ended}};
}

Json ItemsJson(const SelfTestRun& run, const TerminalView& view) {
  Json items = Json::array();
  for (int itemIndex = 0; itemIndex < kItemCount; ++itemIndex) {
    const SelfTestItem& item = ItemAt(itemIndex);
    const std::uint8_t result = run.Results()[static_cast<std::size_t>(item.testIndex)];
    const ItemRecord& record = view.Records()[static_cast<std::size_t>(itemIndex)];
    items.push_back(
        {{"name", item.caption},
         {"testIndex", item.testIndex},
         {"result", ResultName(result)},
         {"seconds",
          record.result == ItemResult::NotRun ? Json() : Json(Rounded(record.seconds))}});
  }
  return items;
}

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

}  // namespace zelta::cli
