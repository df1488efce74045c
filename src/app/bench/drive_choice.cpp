/*
 * Turns the operator's request into list indexes and ticked items. A choice that cannot be met
 * comes back as a DriveChoice without drives, carrying the exit code and the text to show, so
 * nothing is printed here. DiscoverItems supplies the offered items that TickedItems then checks
 * the request against.
 */
#include "app/bench/drive_choice.h"

#include <algorithm>

#include "app/bench/drive_catalog.h"
#include "app/bench/exit_codes.h"
#include "app/startup.h"
#include "drive/atapi_device.h"

namespace zelta {

namespace {

DriveChoice Refused(int exitCode, std::string refusal) {
  DriveChoice choice;
  choice.exitCode = exitCode;
  choice.refusal = std::move(refusal);
  return choice;
}

bool IsSupported(const DriveInfo& info) {
  return IsSupportedIdentification(info.identification);
}

}  // namespace

DriveChoice ChooseDrive(const DriveCatalog& drives, int requested) {
  if (requested < 0) {
    // As the window selects: the last drive of the supported model.
    int index = -1;
    for (int i = 0; i < drives.Count(); ++i) {
      // No early exit: each match replaces the one before, so with supported drives at 1 and 4 the
      // choice is 4.
      if (IsSupported(*drives.Info(i))) index = i;
    }
    if (index < 0) return Refused(kExitNotMade, kUnsupportedDriveMessage);
    return {{index}, kExitPassed, {}};
  }
  // Indexes start at 0, so with three drives 2 is the highest accepted and 3 is a usage error.
  if (requested >= drives.Count()) {
    return Refused(kExitUsage, "zelta-cli: there is no drive " + std::to_string(requested) +
                                   "; the list holds " + std::to_string(drives.Count()) +
                                   " (see zelta-cli list)");
  }
  // The model is not checked for a drive named outright; only the automatic choices look for a
  // supported one.
  return {{requested}, kExitPassed, {}};
}

DriveChoice ChooseDrives(const DriveCatalog& drives, bool all, const std::vector<int>& requested) {
  DriveChoice choice;
  if (all) {
    for (int i = 0; i < drives.Count(); ++i) {
      if (IsSupported(*drives.Info(i))) choice.drives.push_back(i);
    }
    if (choice.drives.empty()) return Refused(kExitNotMade, kUnsupportedDriveMessage);
    return choice;
  }
  for (const int index : requested) {
    DriveChoice one = ChooseDrive(drives, index);
    // One refused request refuses them all, and its exit code and text are passed on unchanged.
    if (one.drives.empty()) return one;
    choice.drives.push_back(index);
  }
  // unique removes only neighbouring duplicates, so the sort must come first: 3, 1, 3 becomes 1,
  // 3, 3 and then 1, 3.
  std::sort(choice.drives.begin(), choice.drives.end());
  choice.drives.erase(std::unique(choice.drives.begin(), choice.drives.end()), choice.drives.end());
  return choice;
}

SelfTestFeature DiscoverItems(AtapiDevice& device, int driveIndex) {
  // Its result is not looked at: the capability query decides, as in the window.
  device.SelectDrive(static_cast<std::int16_t>(driveIndex));
  return ReadSelfTestFeature(device);
}

bool TickedItems(const std::array<bool, kItemCount>& offered, const BenchRequest& request,
                 std::array<bool, kItemCount>* ticked, std::string* missing) {
  *ticked = offered;
  if (!request.itemsChosen) return true;
  for (int itemIndex = 0; itemIndex < kItemCount; ++itemIndex) {
    const auto row = static_cast<std::size_t>(itemIndex);
    // Only the first missing item is reported. On false *ticked is partly overwritten and must not
    // be used.
    if (request.items[row] && !offered[row]) {
      *missing = ItemAt(itemIndex).caption;
      return false;
    }
    (*ticked)[row] = request.items[row];
  }
  return true;
}

}  // namespace zelta
