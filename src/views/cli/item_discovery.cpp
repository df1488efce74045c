/*
 * Settles which drive a command works on and asks that drive which self-test items it offers. The
 * query leaves the drive selected on the device it was given.
 */
#include "views/cli/item_discovery.h"

#include <algorithm>
#include <string>

#include "app/startup.h"
#include "drive/atapi_device.h"
#include "views/cli/console.h"

namespace zelta::cli {

namespace {

constexpr std::uint32_t kConfigurationLength = 4096;

}  // namespace

SelfTestFeature DiscoverItems(AtapiDevice& device, int driveIndex) {
  // Its result is not looked at: the capability query decides, as in the window.
  device.SelectDrive(static_cast<std::int16_t>(driveIndex));
  if (!device.GetConfiguration(0, 0, kConfigurationLength, 0)) return {};
  return FindSelfTestFeature(device.ReadBuffer(), device.AnswerLength());
}

// A negative request means that no drive was named, so the default one is looked up. With two
// drives in the list, 0 and 1 are returned as they are, while 2 is reported on err and becomes -1.
int ChooseDrive(const AtapiDevice& device, int requested, std::FILE* err) {
  if (requested < 0) {
    const int index = DefaultDriveIndex(device);
    if (index < 0) WriteLine(err, kUnsupportedDriveMessage);
    return index;
  }
  if (requested >= device.GetDriveCount()) {
    WriteLine(err, "zelta-cli: there is no drive " + std::to_string(requested) +
                       "; the list holds " + std::to_string(device.GetDriveCount()) +
                       " (see zelta-cli list)");
    return -1;
  }
  return requested;
}

}  // namespace zelta::cli
