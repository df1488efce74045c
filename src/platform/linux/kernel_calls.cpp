/*
 * Forwards device, sysfs and group lookups to the C library and turns a failure into a negated
 * errno, read straight after the call before anything can overwrite it. The object holds no state,
 * so the single instance RealKernel hands out can serve every caller.
 */
#include "platform/linux/kernel_calls.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace zelta::linux_os {

namespace {

class RealKernelCalls : public KernelCalls {
 public:
  int Open(const std::string& path, int flags) override {
    const int fd = ::open(path.c_str(), flags);
    return fd >= 0 ? fd : -errno;
  }

  int Close(int fd) override { return ::close(fd) == 0 ? 0 : -errno; }

  // Not repeated on EINTR: the command may already be on its way to the drive.
  int Ioctl(int fd, unsigned long request, void* argument) override {
    const int result = ::ioctl(fd, request, argument);
    return result >= 0 ? result : -errno;
  }

  int Stat(const std::string& path, struct stat* info) override {
    return ::stat(path.c_str(), info) == 0 ? 0 : -errno;
  }

  int ReadLink(const std::string& path, std::string* target) override {
    std::vector<char> buffer(256);
    for (;;) {
      const ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
      if (n < 0) return -errno;
      // readlink adds no terminator and does not report a cut: 256 bytes in a buffer of 256 may be
      // incomplete, so the call is repeated with 512.
      if (static_cast<std::size_t>(n) < buffer.size()) {
        target->assign(buffer.data(), static_cast<std::size_t>(n));
        return 0;
      }
      buffer.resize(buffer.size() * 2);  // may have been cut short
    }
  }

  std::string GroupName(gid_t gid) override {
    std::vector<char> buffer(1024);
    for (;;) {
      group entry{};
      group* found = nullptr;
      const int error = ::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found);
      // Growth stops at 1 MiB; an entry too large even for that is reported as an empty name.
      if (error == ERANGE && buffer.size() < (1u << 20)) {
        buffer.resize(buffer.size() * 2);
        continue;
      }
      return error == 0 && found != nullptr && found->gr_name != nullptr ? found->gr_name : "";
    }
  }
};

}  // namespace

KernelCalls& RealKernel() {
  static RealKernelCalls kernel;
  return kernel;
}

}  // namespace zelta::linux_os
