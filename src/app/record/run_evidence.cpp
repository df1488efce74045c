/*
 * Turns a run, or the refusal of one, into a RunRecord. RecordRun and RecordRefusal both start
 * from Started, which stamps the end time and the settings, and leave the drive's details to
 * FillDrive. Neither sends a command: the serial number comes from ReadIdentityAtEnd, which a
 * caller runs first and whose result it hands to RecordRun.
 */
#include "app/record/run_evidence.h"

#include "drive/atapi_device.h"
#include "drive/drive_identity.h"
#include "platform/platform.h"
#include "platform/sim/sim_pc.h"

namespace zelta {

namespace {

using Outcome = SelfTestRun::Outcome;

RunRecord Started(RunRecord::Clock::time_point startedAt, const EvidenceSettings& settings) {
  RunRecord record;
  record.startedAt = startedAt;
  // The end is the moment the record is built, so whatever the caller does before that, such as
  // reading the identity, counts into the run's span.
  record.endedAt = RunRecord::Clock::now();
  record.operatorName = settings.operatorName;
  record.asset = settings.asset;
  record.simulated = RunningOnSimulatedPc();
  return record;
}

void FillDrive(RunRecord& record, const AtapiDevice& table, int index,
               const DriveIdentity* identity) {
  const DriveInfo* info = table.GetDriveInfo(static_cast<std::uint32_t>(index));
  // An index the table does not know leaves driveIndex at -1, and the JSON then shows a null drive
  // and no items.
  if (info == nullptr) return;
  record.driveIndex = index;
  record.drive = *info;
  if (identity != nullptr) record.identity = *identity;
}

}  // namespace

const char* EndedName(Outcome outcome) {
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

std::optional<DriveIdentity> ReadIdentityAtEnd(AtapiDevice& device, int index, Outcome outcome) {
  const DriveInfo* info = device.GetDriveInfo(static_cast<std::uint32_t>(index));
  // This must still be the result of the run's own last command, so it is examined before
  // ReadDriveIdentity is called.
  const CommandResult& last = device.LastResult();
  const bool unreachable =
      last.timedOut || (last.status == 0 && Os().IsDeviceGoneError(last.systemError));
  if (outcome == Outcome::NothingTicked || info == nullptr || unreachable) return std::nullopt;
  return ReadDriveIdentity(device, *info);
}

bool RunningOnSimulatedPc() {
  return dynamic_cast<const sim::SimPc*>(&Os()) != nullptr;
}

RunRecord RecordRun(const AtapiDevice& device, int index, const SelfTestRun& run, Outcome outcome,
                    RunRecord::Clock::time_point startedAt, const EvidenceSettings& settings,
                    const DriveIdentity* identity) {
  RunRecord record = Started(startedAt, settings);
  record.ended = EndedName(outcome);
  for (int itemIndex = 0; itemIndex < kItemCount; ++itemIndex) {
    const auto at = static_cast<std::size_t>(itemIndex);
    // Results are stored by the item's testIndex, whereas seconds and reasons below go by row;
    // mixing the two would credit a verdict to the wrong item.
    const std::uint8_t result =
        run.Results()[static_cast<std::size_t>(ItemAt(itemIndex).testIndex)];
    ItemOutcome& item = record.items[at];
    item.result = result == 1   ? ItemOutcome::Result::Passed
                  : result == 0 ? ItemOutcome::Result::Failed
                                : ItemOutcome::Result::NotRun;
    // Without a verdict the seconds stay empty, so the JSON shows null and not a time.
    if (item.result != ItemOutcome::Result::NotRun) item.seconds = run.ItemSeconds()[at];
    item.reason = run.Reasons()[at];
  }
  FillDrive(record, device, index, identity);
  return record;
}

RunRecord RecordRefusal(const char* ended, const AtapiDevice* table, int index,
                        const EvidenceSettings& settings) {
  RunRecord record = Started(RunRecord::Clock::now(), settings);
  record.ended = ended;
  // The index is checked here because FillDrive casts it to unsigned. The null identity makes the
  // serial number read as "not-read".
  if (table != nullptr && index >= 0) FillDrive(record, *table, index, nullptr);
  return record;
}

}  // namespace zelta
