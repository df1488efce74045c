#include "app/bench/drive_choice.h"

#include <algorithm>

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

}  // namespace

DriveChoice ChooseDrive(const AtapiDevice& device, int requested) {
  if (requested < 0) {
    const int index = DefaultDriveIndex(device);
    if (index < 0) return Refused(kExitNotMade, kUnsupportedDriveMessage);
    return {{index}, kExitPassed, {}};
  }
  if (requested >= device.GetDriveCount()) {
    return Refused(kExitUsage, "zelta-cli: there is no drive " + std::to_string(requested) +
                                   "; the list holds " + std::to_string(device.GetDriveCount()) +
                                   " (see zelta-cli list)");
  }
  return {{requested}, kExitPassed, {}};
}

DriveChoice ChooseDrives(const AtapiDevice& device, bool all, const std::vector<int>& requested) {
  DriveChoice choice;
  if (all) {
    for (int i = 0; i < device.GetDriveCount(); ++i) {
      const DriveInfo* info = device.GetDriveInfo(static_cast<std::uint32_t>(i));
      if (info != nullptr && IsSupportedIdentification(info->identification)) {
        choice.drives.push_back(i);
      }
    }
    if (choice.drives.empty()) return Refused(kExitNotMade, kUnsupportedDriveMessage);
    return choice;
  }
  for (const int index : requested) {
    DriveChoice one = ChooseDrive(device, index);
    if (one.drives.empty()) return one;
    choice.drives.push_back(index);
  }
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
    if (request.items[row] && !offered[row]) {
      *missing = ItemAt(itemIndex).caption;
      return false;
    }
    (*ticked)[row] = request.items[row];
  }
  return true;
}

}  // namespace zelta
