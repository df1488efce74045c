#pragma once
// The command helper's dealings with the system: its privileges and the devices it opens.

#include <sys/stat.h>

#include <string>

#include "platform/linux/helper/rawio_server.h"

namespace zelta::linux_os::rawio {

// Keeps CAP_SYS_RAWIO as the one permitted capability and none in effect, so that everything but
// SG_IO runs with the caller's own rights; no new privileges after this, ever. Empty when the
// helper can go on; otherwise why not (it was installed set-user-ID, or does not hold
// CAP_SYS_RAWIO).
std::string DropPrivileges();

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

}  // namespace zelta::linux_os::rawio
