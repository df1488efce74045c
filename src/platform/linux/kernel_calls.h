#pragma once
// The few system calls the Linux backend makes on devices and sysfs, behind one small interface so
// that tests can stand in for the kernel. Results follow the system calls, except that a failure
// returns the negated errno instead of -1, which keeps test doubles free of errno.

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

namespace zelta::linux_os {

class KernelCalls {
 public:
  KernelCalls() = default;
  KernelCalls(const KernelCalls&) = delete;
  KernelCalls& operator=(const KernelCalls&) = delete;
  virtual ~KernelCalls() = default;

  // A file descriptor, or -errno.
  virtual int Open(const std::string& path, int flags) = 0;
  // 0, or -errno.
  virtual int Close(int fd) = 0;
  // What the ioctl returns (0 for the requests used here), or -errno.
  virtual int Ioctl(int fd, unsigned long request, void* argument) = 0;
  // 0, or -errno.
  virtual int Stat(const std::string& path, struct stat* info) = 0;
  // 0 with the link's target, or -errno.
  virtual int ReadLink(const std::string& path, std::string* target) = 0;
  // The name of a group, empty when the system knows none.
  virtual std::string GroupName(gid_t gid) = 0;
};

// The machine's own kernel.
KernelCalls& RealKernel();

}  // namespace zelta::linux_os
