/*
 * Builds the lasting record of a run or of a refusal, stores it in the history and derives the
 * exit code. RecordRun copies the finished run's results and then lets FillDrive query the drive,
 * so it belongs after the run; RecordRefusal does the same without results. KeepRun is a separate
 * step, which leaves the record usable when history is off.
 */
#include "cli/run_evidence.h"

#include "app/history.h"
#include "cli/console.h"
#include "cli/exit_codes.h"
#include "cli/run_report.h"
#include "drive/atapi_device.h"
#include "drive/drive_identity.h"

namespace zelta::cli {

namespace {

using Outcome = SelfTestRun::Outcome;

void FillDrive(RunRecord& record, AtapiDevice& device, int index) {
  const DriveInfo* info = device.GetDriveInfo(static_cast<std::uint32_t>(index));
  // An index without a table entry leaves the record's drive fields at their defaults.
  if (info == nullptr) return;
  record.driveIndex = index;
  record.drive = *info;
  // ReadDriveIdentity takes no index and works on the session's selected drive. Without this
  // check, the record could carry the identity of another drive.
  if (device.CurrentDriveIndex() == index) record.identity = ReadDriveIdentity(device);
}

}  // namespace

EvidenceSettings EvidenceFrom(const Options& options) {
  EvidenceSettings settings;
  settings.operatorName = options.operatorName;
  settings.asset = options.asset;
  settings.keepHistory = !options.noHistory;
  settings.simulated = options.simulate;
  return settings;
}

RunRecord RecordRun(AtapiDevice& device, int index, const SelfTestRun& run, Outcome outcome,
                    RunRecord::Clock::time_point startedAt, const EvidenceSettings& settings) {
  RunRecord record;
  record.startedAt = startedAt;
  // The end is taken before FillDrive sends its commands, so their time is not counted as part of
  // the run.
  record.endedAt = RunRecord::Clock::now();
  record.ended = OutcomeName(outcome);
  record.operatorName = settings.operatorName;
  record.asset = settings.asset;
  record.simulated = settings.simulated;
  for (int itemIndex = 0; itemIndex < kItemCount; ++itemIndex) {
    const auto at = static_cast<std::size_t>(itemIndex);
    // Results are looked up by testIndex, but seconds and reasons below by itemIndex.
    const std::uint8_t result =
        run.Results()[static_cast<std::size_t>(ItemAt(itemIndex).testIndex)];
    ItemOutcome& item = record.items[at];
    item.result = result == 1   ? ItemOutcome::Result::Passed
                  : result == 0 ? ItemOutcome::Result::Failed
                                : ItemOutcome::Result::NotRun;
    // An item without a verdict keeps the default seconds of its record.
    if (item.result != ItemOutcome::Result::NotRun) item.seconds = run.ItemSeconds()[at];
    item.reason = run.Reasons()[at];
  }
  FillDrive(record, device, index);
  return record;
}

RunRecord RecordRefusal(const char* ended, AtapiDevice* device, int index,
                        const EvidenceSettings& settings) {
  RunRecord record;
  // Nothing ran, so start and end are one instant and the duration is zero.
  record.startedAt = record.endedAt = RunRecord::Clock::now();
  record.ended = ended;
  record.operatorName = settings.operatorName;
  record.asset = settings.asset;
  record.simulated = settings.simulated;
  if (device != nullptr && index >= 0) FillDrive(record, *device, index);
  return record;
}

void KeepRun(const RunRecord& run, const EvidenceSettings& settings, std::FILE* errors) {
  if (!settings.keepHistory) return;
  // A history that cannot be written yields only a warning; the run's exit code is not touched.
  const std::string warning = KeepInHistory(run);
  if (!warning.empty()) WriteLine(errors, Printable(warning));
}

// Tray failures count as a drive fault here, apart from runs that tested nothing. A completed run
// passes unless some result is 0, so items not run do not fail it.
int ExitCodeOf(Outcome outcome, const SelfTestRun& run) {
  switch (outcome) {
    case Outcome::Completed:
      for (const std::uint8_t result : run.Results()) {
        if (result == 0) return kExitTestFailed;
      }
      return kExitPassed;
    case Outcome::TrayOutFailed:
    case Outcome::TrayInFailed:
      return kExitDriveFault;
    case Outcome::Stopped:
      return kExitInterrupted;
    case Outcome::NothingTicked:
      break;
  }
  return kExitNotMade;
}

}  // namespace zelta::cli
