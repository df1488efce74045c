// Construction and destruction of the drive session, the choice of transport, and the door every
// command of the session goes through.

#include "drive/atapi_device.h"

#include <algorithm>
#include <atomic>
#include <iterator>
#include <utility>

#include "platform/application.h"
#include "platform/platform.h"

namespace zelta {

namespace {
CommandObserver* defaultCommandObserver = nullptr;
std::atomic<std::uint32_t> defaultCommandTimeout{AtapiDevice::kCommandTimeoutSeconds};
}  // namespace

void AtapiDevice::SetDefaultCommandObserver(CommandObserver* observer) {
  defaultCommandObserver = observer;
}

void AtapiDevice::SetDefaultCommandTimeout(std::uint32_t seconds) {
  defaultCommandTimeout.store(seconds);
}

AtapiDevice::AtapiDevice(DriveFoundCallback callback)
    : AtapiDevice(std::move(callback), DriveFilter{}) {}

// What the session holds of the system is released by its owners, also when the constructor fails.
AtapiDevice::AtapiDevice(DriveFoundCallback callback, DriveFilter wanted) : transport(*this) {
  SetCommandObserver(defaultCommandObserver);
  InitDefaults();
  driveFoundCallback = std::move(callback);
  wantedDrive = std::move(wanted);
  Rescan();
}

AtapiDevice::AtapiDevice(const AtapiDevice& discovered, CommandObserver* observer)
    : transport(*this) {
  SetCommandObserver(observer);
  InitDefaults();
  // Discovery may have left ASPI for pass-through.
  aspiMode = discovered.aspiMode;
  if (aspiMode && !AspiLoaded()) {
    LoadAspi();
  } else if (!aspiMode) {
    UnloadAspi();
  }
  std::copy(std::begin(discovered.drives), std::end(discovered.drives), std::begin(drives));
  driveCount = discovered.driveCount;
  drivesLeftOut = discovered.drivesLeftOut;
}

AtapiDevice::~AtapiDevice() {
  UnloadAspi();
  CloseDrive();
}

void AtapiDevice::InitDefaults() {
  transport.SetCommandTimeout(defaultCommandTimeout.load());
  currentDriveIndex = -1;
  SetCurrentAddress(INVALID_HANDLE_VALUE, -1, -1, -1, -1);
  driveFoundCallback = nullptr;
  currentClass = 0;
  vendorId[0] = productId[0] = productRevision[0] = vendorSpecific[0] = '\0';

  aspiMode = Application::Tag() == kAspiApplicationTag;
  const bool aspiAvailable = IsAspiAvailable();
  aspiMode = aspiMode && aspiAvailable;
  if (!osInfo.IsNT()) aspiMode = true;  // the 9x family has no pass-through

  UnloadAspi();
  if (aspiMode) LoadAspi();  // a failed load leaves no ASPI drives to find
}

bool AtapiDevice::ExecuteCommand(const std::uint8_t cdb[12], TransferDirection direction,
                                 std::uint32_t length) {
  return transport.Send(cdb, direction, length, osInfo.IsNT() && !aspiMode);
}

}  // namespace zelta
