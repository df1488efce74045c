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
  record.endedAt = RunRecord::Clock::now();
  record.operatorName = settings.operatorName;
  record.asset = settings.asset;
  record.simulated = RunningOnSimulatedPc();
  return record;
}

void FillDrive(RunRecord& record, AtapiDevice& device, int index, const DriveIdentity* identity) {
  const DriveInfo* info = device.GetDriveInfo(static_cast<std::uint32_t>(index));
  if (info == nullptr) return;
  record.driveIndex = index;
  record.drive = *info;
  if (identity != nullptr) {
    record.identity = *identity;
  } else if (device.CurrentDriveIndex() == index) {
    record.identity = ReadDriveIdentity(device);
  }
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

bool RunningOnSimulatedPc() {
  return dynamic_cast<const sim::SimPc*>(&Os()) != nullptr;
}

RunRecord RecordRun(AtapiDevice& device, int index, const SelfTestRun& run, Outcome outcome,
                    RunRecord::Clock::time_point startedAt, const EvidenceSettings& settings,
                    const DriveIdentity* identity) {
  RunRecord record = Started(startedAt, settings);
  record.ended = EndedName(outcome);
  for (int itemIndex = 0; itemIndex < kItemCount; ++itemIndex) {
    const auto at = static_cast<std::size_t>(itemIndex);
    const std::uint8_t result =
        run.Results()[static_cast<std::size_t>(ItemAt(itemIndex).testIndex)];
    ItemOutcome& item = record.items[at];
    item.result = result == 1   ? ItemOutcome::Result::Passed
                  : result == 0 ? ItemOutcome::Result::Failed
                                : ItemOutcome::Result::NotRun;
    if (item.result != ItemOutcome::Result::NotRun) item.seconds = run.ItemSeconds()[at];
    item.reason = run.Reasons()[at];
  }
  FillDrive(record, device, index, identity);
  return record;
}

RunRecord RecordRefusal(const char* ended, AtapiDevice* device, int index,
                        const EvidenceSettings& settings) {
  RunRecord record = Started(RunRecord::Clock::now(), settings);
  record.ended = ended;
  if (device != nullptr && index >= 0) FillDrive(record, *device, index, nullptr);
  return record;
}

}  // namespace zelta
