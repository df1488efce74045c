#pragma once
// What to tell the operator when the system keeps the program from its drives.

#include <string>
#include <vector>

namespace zelta::linux_os {

struct RefusedDevice {
  std::string path;   // "/dev/sr0"
  std::string group;  // the group that owns the device: a name, a number, or empty when unknown
};

// One line naming the devices that refused to open and the groups that would give access.
std::string DeviceAccessAdvice(const std::vector<RefusedDevice>& devices);

// After the kernel refused commands: how to give the program the privilege they need.
// programPath may be empty when it is not known.
std::string CommandRefusalAdvice(const std::string& programPath);

}  // namespace zelta::linux_os
