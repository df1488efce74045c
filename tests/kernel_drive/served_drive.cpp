/*
 * Turns command-line arguments into one loaded firmware drive: TakeServedDriveOption fills the
 * options a pair at a time, then LoadServedDrive opens the log, loads the scenario and finds the
 * drive, stopping at the first step that fails.
 */
#include "served_drive.h"

#include <cstdio>
#include <cstdlib>

namespace zelta::kernel_drive {

bool TakeServedDriveOption(const std::string& arg, const char* value, ServedDriveOptions* options) {
  if (arg == "--scenario") {
    options->scenario = value;
  } else if (arg == "--drive") {
    options->drive = std::atoi(value);
  } else if (arg == "--log") {
    options->log = value;
  } else {
    // Options are left untouched here, so the caller can try the argument as something else.
    return false;
  }
  return true;
}

bool LoadServedDrive(const ServedDriveOptions& options, ServedDrive* served) {
  if (!served->log.Open(options.log)) {
    std::fprintf(stderr, "zelta-kernel-drive: cannot write the log %s\n", options.log.c_str());
    return false;
  }
  std::string error;
  sim::ScenarioOptions scenarioOptions;
  scenarioOptions.clock = sim::ClockMode::Real;
  // The kernel ends a command the firmware never answers.
  scenarioOptions.hostBoundsTimeouts = true;
  served->pc = sim::LoadScenario(options.scenario, &error, scenarioOptions);
  if (served->pc == nullptr) {
    std::fprintf(stderr, "zelta-kernel-drive: %s\n", error.c_str());
    return false;
  }
  int drive = options.drive;
  // A --drive of 0 or more skips this loop. Otherwise there is no break, so the last match wins:
  // with self-test drives 0 and 2, drive ends as 2.
  for (int i = 0; options.drive < 0 && i < served->pc->DeviceCount(); ++i) {
    const sim::FirmwareDrive* firmware = sim::FirmwareOf(*served->pc, i);
    if (firmware != nullptr && firmware->Config().model.selfTest) drive = i;
  }
  // Stored before the firmware check, so a false return can leave served partly filled.
  served->drive = drive;
  served->firmware = sim::FirmwareOf(*served->pc, drive);
  if (served->firmware == nullptr) {
    std::fprintf(stderr, "zelta-kernel-drive: the scenario has no drive %d with firmware\n", drive);
    return false;
  }
  const sim::DriveModel model = served->firmware->Config().model;
  served->description = model.vendor + " " + model.product + " " + model.revision + " (drive " +
                        std::to_string(drive) + " of " +
                        (options.scenario.empty() ? "default" : options.scenario) + ")";
  return true;
}

}  // namespace zelta::kernel_drive
