// The drive list read again while the window is open: from the window menu, and by itself when
// a drive arrives or leaves. Never while a run uses a drive.

#include <cstring>
#include <optional>

#include "app/bench/drive_label.h"
#include "app/startup.h"
#include "app/window_logic.h"
#include "drive/atapi_device.h"
#include "platform/platform.h"

namespace zelta {

namespace {

// The first line of a message: what the status label has room for.
std::string FirstLine(const char* message) {
  const char* end = std::strchr(message, '\n');
  return end == nullptr ? std::string(message) : std::string(message, end);
}

}  // namespace

void WindowLogic::mnuRereadDrivesClick() {
  ReReadDrives();
}

void WindowLogic::DrivesMayHaveChanged() {
  if (device == nullptr || startupFailed) return;
  // During a run nothing is looked at: the change is still there to be seen afterwards. Nor
  // while the list is being read or a drive picked (their messages are handled meanwhile).
  if (running || rereading || changingDrive) return;
  if (driveWatch == nullptr) {
    driveWatch = Os().WatchDrives();
    return;
  }
  if (driveWatch->Wait(0) == DriveWatch::Change::Changed) ReReadDrives();
}

void WindowLogic::ReReadDrives() {
  if (device == nullptr || startupFailed || running || rereading || changingDrive) return;
  std::optional<DriveInfo> shown;
  if (const int line = view.SelectedDriveLine(); line >= 0) {
    if (const DriveInfo* info = device->GetDriveInfo(static_cast<std::uint32_t>(line))) {
      shown = *info;
    }
  }

  rereading = true;
  device->Rescan();
  // Indexes may now name other drives, and a drive put back may be another one.
  identities.clear();

  view.ClearDriveLines();
  int keep = -1;
  const std::uint16_t count = device->GetDriveCount();
  for (std::uint16_t i = 0; i < count; ++i) {
    const DriveInfo* info = device->GetDriveInfo(i);
    view.AddDriveLine(info != nullptr ? FormatDriveLine(*info) : std::string());
    if (info != nullptr && shown && keep < 0 && SameDrive(*info, *shown)) keep = i;
  }
  view.SelectDriveLine(keep >= 0 ? keep : DefaultDriveIndex(*device));
  view.RedrawOpenDriveList();
  rereading = false;
  cboDrivesChange();
  if (count == 0) {
    view.SetMessage(FirstLine(kNoDriveMessage));
  } else if (shown && keep < 0) {
    // Another drive is selected now: the status says so before what it says of that drive.
    view.SetMessage(std::string(kSelectedDriveRemovedMessage) + "\n" + DriveStatus());
  }
}

}  // namespace zelta
