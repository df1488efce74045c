#pragma once
// The command helper's dealings with the system: its privileges and the devices it opens.

#include <linux/capability.h>
#include <sys/stat.h>

#include <string>

#include "platform/linux/helper/rawio_server.h"

namespace zelta::linux_os::rawio {

// Keeps CAP_SYS_RAWIO as the one permitted capability and none in effect, so that everything but
// SG_IO runs with the caller's own rights; no new privileges after this, ever. Empty when the
// helper can go on; otherwise why not (it was installed set-user-ID, does not hold CAP_SYS_RAWIO,
// or runs in a user namespace where it cannot work).
std::string DropPrivileges();

// Whether the uid map of a process (/proc/self/uid_map) is the machine's own: the whole id range
// mapped onto itself. Anywhere else the process is in a user namespace of its own, and a capability
// held there does not reach the machine's devices.
bool IsInitialUidMap(const std::string& uidMap);

// Empty when the helper runs in the machine's own user namespace; otherwise why its capability
// cannot work there.
std::string UserNamespaceProblem();

// The capability calls, apart from the system so that a failure to restore can be shown.
struct CapabilityCalls {
  int (*get)(__user_cap_data_struct data[2]);
  int (*set)(const __user_cap_data_struct data[2]);
};
CapabilityCalls SystemCapabilityCalls();

// Runs `call` with CAP_SYS_RAWIO in effect and puts the capabilities back as they were. False in
// `restored` when they could not be put back: the capability is then still in effect, and the
// caller must not go on.
template <typename Call>
int WithRawioInEffect(const CapabilityCalls& calls, Call call, bool* restored);

// Closes every descriptor above 2, so that nothing of the caller's but the pipe stays open. Empty
// when done; otherwise why not.
std::string CloseInheritedDescriptors();

// Why the file `info` describes is not an optical drive of the SCSI CD-ROM driver; empty when it
// is.
std::string CheckOpticalDevice(const struct stat& info);

// Opens `path` without following a final symbolic link and checks what was opened, so that neither
// a link nor a path swapped after a check can send the helper elsewhere. A descriptor, or -errno,
// with `reason` set when the file is there but is not a drive the helper may use.
int OpenOpticalDrive(const std::string& path, std::string* reason);

// The real system; SgIo puts CAP_SYS_RAWIO in effect for the one ioctl only.
class SystemDeviceAccess : public DeviceAccess {
 public:
  int OpenDrive(const std::string& path, std::string* reason) override;
  int SgIo(int fd, sg_io_hdr_t* io) override;
  void Close(int fd) override;
};

template <typename Call>
int WithRawioInEffect(const CapabilityCalls& calls, Call call, bool* restored) {
  *restored = true;
  __user_cap_data_struct held[2] = {};
  const bool known = calls.get(held) == 0;
  bool raised = false;
  if (known) {
    __user_cap_data_struct more[2] = {held[0], held[1]};
    more[0].effective |= held[0].permitted & (1u << CAP_SYS_RAWIO);
    raised = calls.set(more) == 0;
  }
  const int result = call();
  if (raised && calls.set(held) != 0) *restored = false;
  return result;
}

}  // namespace zelta::linux_os::rawio
