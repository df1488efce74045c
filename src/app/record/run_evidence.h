#pragma once
// The record of one run of one drive, built by every front end the same way: the run's results,
// seconds and reasons, how it ended, and the drive's identity read after the run's own commands.

#include <string>

#include "app/record/run_record.h"
#include "app/self_test_run.h"

namespace zelta {

class AtapiDevice;

struct EvidenceSettings {
  std::string operatorName;  // empty: not given
  std::string asset;
};

// "completed", "nothing-ticked", "tray-out-failed", "tray-in-failed", "interrupted".
const char* EndedName(SelfTestRun::Outcome outcome);
// True when the machine in use is the simulated PC.
bool RunningOnSimulatedPc();

// A run that reached the drive (any outcome). identity: what was read of this drive before, or
// null to read it now (after the run: the run's commands stay as they are).
RunRecord RecordRun(AtapiDevice& device, int index, const SelfTestRun& run,
                    SelfTestRun::Outcome outcome, RunRecord::Clock::time_point startedAt,
                    const EvidenceSettings& settings, const DriveIdentity* identity = nullptr);
// A run that could not start: ended is "no-drive", "unsupported-drive" or "no-feature". With a
// drive (device given, index 0 or more) its identity is read too.
RunRecord RecordRefusal(const char* ended, AtapiDevice* device, int index,
                        const EvidenceSettings& settings);

}  // namespace zelta
