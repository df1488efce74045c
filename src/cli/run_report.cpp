#include "cli/run_report.h"

#include "app/startup.h"
#include "util/os_info.h"

namespace zelta::cli {

using Outcome = SelfTestRun::Outcome;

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

}  // namespace zelta::cli
