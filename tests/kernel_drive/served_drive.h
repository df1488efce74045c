#pragma once
// The drive of a scenario that zelta-kernel-drive serves to the kernel, whichever way it is
// attached: the options both modes take, the simulated PC on the real clock, and the firmware.

#include <memory>
#include <string>

#include "firmware_log.h"
#include "platform/sim/scenario.h"

namespace zelta::kernel_drive {

struct ServedDriveOptions {
  std::string scenario;
  int drive = -1;  // the scenario's last drive with the self-test when not given
  std::string log;
};

// --scenario, --drive and --log: true when arg is one of them, its value then taken.
bool TakeServedDriveOption(const std::string& arg, const char* value, ServedDriveOptions* options);

struct ServedDrive {
  FirmwareLog log;
  std::unique_ptr<sim::SimPc> pc;
  int drive = -1;
  sim::FirmwareDrive* firmware = nullptr;
  // "KALDOR CD-RW KD4411R 1.20 (drive 1 of default)", for the log's first line.
  std::string description;
};

// Opens the log and loads the drive; false with one line on standard error when it cannot.
bool LoadServedDrive(const ServedDriveOptions& options, ServedDrive* served);

}  // namespace zelta::kernel_drive
