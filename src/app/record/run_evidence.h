#pragma once
// The record of one run of one drive, built by every front end the same way: the run's results,
// seconds and reasons, how it ended, and the drive's identity read after the run's own commands.

#include <optional>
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

// The drive's identity at the end of its run: discovery's, with the serial number read from the
// drive. Empty, and nothing sent, for a run that ended at the item check and for a drive that no
// longer answers (taken out, or its last command ran out of time).
std::optional<DriveIdentity> ReadIdentityAtEnd(AtapiDevice& device, int index,
                                               SelfTestRun::Outcome outcome);

// A run that reached the drive (any outcome), of the drive at index in device's table. identity:
// what was read of this drive, or null when nothing was (the serial number then reads as not
// read). Nothing is sent to the drive.
RunRecord RecordRun(const AtapiDevice& device, int index, const SelfTestRun& run,
                    SelfTestRun::Outcome outcome, RunRecord::Clock::time_point startedAt,
                    const EvidenceSettings& settings, const DriveIdentity* identity);
// A run that could not start: ended is "no-drive", "unsupported-drive", "no-feature",
// "item-not-offered". With a drive (table given, index 0 or more) the record names it as
// discovery found it; nothing is sent to it.
RunRecord RecordRefusal(const char* ended, const AtapiDevice* table, int index,
                        const EvidenceSettings& settings);

}  // namespace zelta
