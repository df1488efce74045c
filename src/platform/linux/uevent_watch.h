#pragma once
// Optical drives coming and going on Linux: the kernel's uevents on a netlink socket (no daemon
// needed), with the list of optical devices in sysfs as the judge of whether anything changed.
// Where no netlink socket can be had, sysfs alone is looked at twice a second.

#include <string>
#include <vector>

#include "platform/platform.h"

namespace zelta::linux_os {

class UeventWatch : public DriveWatch {
 public:
  explicit UeventWatch(std::string sysfsRoot);
  ~UeventWatch() override;

  Change Wait(std::uint32_t milliseconds) override;

 private:
  // Drains what the socket holds; true when a message came.
  bool Drain();

  std::string sysfsRoot_;
  int socket_ = -1;
  std::vector<std::string> devices_;
};

}  // namespace zelta::linux_os
