/*
 * Reads the stored log path, giving an empty one if the registry read fails, and takes outcome
 * names from EndedName to keep one wording.
 */
#include "cli/run_report.h"

#include "app/run_evidence.h"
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
  return EndedName(outcome);
}

}  // namespace zelta::cli
