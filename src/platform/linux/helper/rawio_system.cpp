#include "platform/linux/helper/rawio_system.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace zelta::linux_os::rawio {

namespace {

constexpr unsigned kScsiCdromMajor = 11;  // the sr driver's fixed block major
constexpr std::uint32_t kRawioBit = 1u << CAP_SYS_RAWIO;
static_assert(CAP_SYS_RAWIO < 32, "CAP_SYS_RAWIO lives in the first capability word");

int CapGet(__user_cap_data_struct data[2]) {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  return static_cast<int>(::syscall(SYS_capget, &header, data));
}

int CapSet(const __user_cap_data_struct data[2]) {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  return static_cast<int>(::syscall(SYS_capset, &header, data));
}

}  // namespace

CapabilityCalls SystemCapabilityCalls() {
  return {CapGet, CapSet};
}

bool IsInitialUidMap(const std::string& uidMap) {
  unsigned long inside = 1, outside = 1, count = 0;
  char rest = 0;
  // One line "0 0 4294967295", nothing else.
  const int fields =
      std::sscanf(uidMap.c_str(), " %lu %lu %lu %c", &inside, &outside, &count, &rest);
  return fields == 3 && inside == 0 && outside == 0 && count == 4294967295ul;
}

std::string UserNamespaceProblem() {
  const int fd = ::open("/proc/self/uid_map", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};  // a kernel without user namespaces has only the machine's own
  char text[256];
  const ssize_t length = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (length < 0) return "cannot read its user namespace";
  if (IsInitialUidMap(std::string(text, static_cast<std::size_t>(length)))) return {};
  return "it runs inside a user namespace (a container or sandbox), where CAP_SYS_RAWIO does not "
         "reach the drives";
}

std::string DropPrivileges() {
  uid_t ruid = 0, euid = 0, suid = 0;
  gid_t rgid = 0, egid = 0, sgid = 0;
  if (::getresuid(&ruid, &euid, &suid) != 0 || ::getresgid(&rgid, &egid, &sgid) != 0) {
    return "cannot read its user and group ids";
  }
  // Set-id installs would open devices with someone else's rights; only a file capability is safe.
  if (ruid != euid || ruid != suid || rgid != egid || rgid != sgid) {
    return "it is installed set-user-ID or set-group-ID; install it with a file capability instead";
  }
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return "cannot forgo new privileges";
  ::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);

  __user_cap_data_struct held[2] = {};
  if (CapGet(held) != 0) return "cannot read its capabilities";
  // The bounding set needs CAP_SETPCAP, which only a helper run by root has; best effort.
  if ((held[0].effective & (1u << CAP_SETPCAP)) != 0) {
    for (int cap = 0; cap <= CAP_LAST_CAP; ++cap) {
      if (cap != CAP_SYS_RAWIO) ::prctl(PR_CAPBSET_DROP, cap, 0, 0, 0);
    }
  }
  const std::uint32_t keep = held[0].permitted & kRawioBit;
  const __user_cap_data_struct only[2] = {{0, keep, 0}, {0, 0, 0}};
  if (CapSet(only) != 0) return std::string("cannot drop capabilities: ") + std::strerror(errno);
  if (keep == 0) return "it does not hold the capability CAP_SYS_RAWIO";
  return UserNamespaceProblem();
}

std::string CloseInheritedDescriptors() {
  if (::close_range(3, ~0u, 0) == 0) return {};
  // A kernel before 5.9 has no close_range: every descriptor the limit allows, one by one.
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return "cannot close the descriptors it inherited";
  const rlim_t last = limit.rlim_cur == RLIM_INFINITY ? 65536 : limit.rlim_cur;
  for (rlim_t fd = 3; fd < last; ++fd) {
    if (::close(static_cast<int>(fd)) != 0 && errno != EBADF && errno != EINTR) {
      return "cannot close the descriptors it inherited";
    }
  }
  return {};
}

std::string CheckOpticalDevice(const struct stat& info) {
  if (!S_ISBLK(info.st_mode)) return "not a block device";
  if (::major(info.st_rdev) != kScsiCdromMajor) {
    return "block device " + std::to_string(::major(info.st_rdev)) + ":" +
           std::to_string(::minor(info.st_rdev)) + " is not an optical drive";
  }
  return {};
}

int OpenOpticalDrive(const std::string& path, std::string* reason) {
  // O_NONBLOCK: an empty drive opens; O_NOCTTY, O_NOFOLLOW: no side effects, no redirection.
  const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    if (error == ELOOP) *reason = path + " is a symbolic link";
    return -error;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    const int error = errno;
    ::close(fd);
    return -error;
  }
  if (std::string wrong = CheckOpticalDevice(info); !wrong.empty()) {
    ::close(fd);
    *reason = path + ": " + wrong;
    return -ENODEV;
  }
  return fd;
}

int SystemDeviceAccess::OpenDrive(const std::string& path, std::string* reason) {
  return OpenOpticalDrive(path, reason);
}

int SystemDeviceAccess::SgIo(int fd, sg_io_hdr_t* io) {
  int error = 0;
  bool restored = true;
  const int rc = WithRawioInEffect(
      SystemCapabilityCalls(),
      [&] {
        const int result = ::ioctl(fd, SG_IO, io);
        error = errno;
        return result;
      },
      &restored);
  // Everything after this would run with the capability in effect: the helper ends instead, and
  // the caller hears that it did.
  if (!restored) ::_exit(3);
  return rc >= 0 ? rc : -error;
}

void SystemDeviceAccess::Close(int fd) {
  ::close(fd);
}

}  // namespace zelta::linux_os::rawio
