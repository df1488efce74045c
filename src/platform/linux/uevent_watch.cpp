#include "platform/linux/uevent_watch.h"

#include <linux/netlink.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/linux/sysfs_drives.h"

namespace zelta::linux_os {

namespace {

constexpr std::uint32_t kSysfsPollMs = 500;
// The kernel's own multicast group of uevents (udev's listeners use group 2).
constexpr unsigned kKernelUevents = 1;

int OpenUeventSocket() {
  const int fd =
      ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_KOBJECT_UEVENT);
  if (fd < 0) return -1;
  sockaddr_nl address{};
  address.nl_family = AF_NETLINK;
  address.nl_groups = kKernelUevents;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

UeventWatch::UeventWatch(std::string sysfsRoot)
    : sysfsRoot_(std::move(sysfsRoot)),
      socket_(OpenUeventSocket()),
      devices_(ListOpticalDevices(sysfsRoot_)) {}

UeventWatch::~UeventWatch() {
  if (socket_ >= 0) ::close(socket_);
}

bool UeventWatch::Drain() {
  bool any = false;
  char message[4096];
  for (;;) {
    const ssize_t got = ::recv(socket_, message, sizeof message, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return any;
    any = true;
  }
}

DriveWatch::Change UeventWatch::Wait(std::uint32_t milliseconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    const auto step = static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, kSysfsPollMs));
    if (socket_ >= 0) {
      pollfd wanted{socket_, POLLIN, 0};
      // Any uevent may be ours; sysfs says whether an optical device came or went. A uevent
      // arrives before the device node is ready, so sysfs is read again a moment later too.
      if (::poll(&wanted, 1, step) > 0 && Drain()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        Drain();
      }
    } else if (step > 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(step));
    }
    std::vector<std::string> devices = ListOpticalDevices(sysfsRoot_);
    if (devices != devices_) {
      devices_ = std::move(devices);
      return Change::Changed;
    }
    if (std::chrono::steady_clock::now() >= deadline) return Change::Quiet;
  }
}

}  // namespace zelta::linux_os
