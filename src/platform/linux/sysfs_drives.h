#pragma once
// Optical drives as sysfs lists them, and the SCSI address sysfs gives a device.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zelta::linux_os {

// The names of the optical block devices ("sr0", "sr2", ...) under <sysfsRoot>/class/block, in
// ascending number; empty when there are none or the folder cannot be read.
std::vector<std::string> ListOpticalDevices(const std::string& sysfsRoot);

struct ScsiAddress {
  std::uint32_t host = 0;
  std::uint32_t channel = 0;
  std::uint32_t target = 0;
  std::uint64_t lun = 0;
};

// The address at the end of a device link such as ".../host1/target1:0:0/1:0:0:0"; none when its
// last component is not four colon-separated numbers.
std::optional<ScsiAddress> ParseAddressLink(const std::string& linkTarget);

// The bus the optical block device <name> ("sr0") sits on, as STORAGE_DEVICE_DESCRIPTOR names it:
// the devices its sysfs device lies under tell it (a USB interface: BusTypeUsb; FireWire:
// BusType1394; a libata port: BusTypeAtapi; any other SCSI host: BusTypeScsi). BusTypeUnknown when
// sysfs has no such device.
std::uint32_t StorageBusOf(const std::string& sysfsRoot, const std::string& name);

}  // namespace zelta::linux_os
