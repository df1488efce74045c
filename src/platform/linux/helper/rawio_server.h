#pragma once
// The command helper's work, apart from the system: it checks each request and carries out only
// what passes, through a DeviceAccess that tests can replace.

#include <scsi/sg.h>

#include <string>

#include "platform/linux/helper/rawio_protocol.h"

namespace zelta::linux_os::rawio {

class DeviceAccess {
 public:
  DeviceAccess() = default;
  DeviceAccess(const DeviceAccess&) = delete;
  DeviceAccess& operator=(const DeviceAccess&) = delete;
  virtual ~DeviceAccess() = default;

  // A descriptor for the optical drive at `path`, opened with the caller's own rights; or -errno,
  // with `reason` saying why when the device is there but is not one the helper may use.
  virtual int OpenDrive(const std::string& path, std::string* reason) = 0;
  // SG_IO on a descriptor from OpenDrive: what the ioctl returns, or -errno.
  virtual int SgIo(int fd, sg_io_hdr_t* io) = 0;
  virtual void Close(int fd) = 0;
};

// Checks and carries out one request.
Answer Serve(const Request& request, DeviceAccess& access);

// Greets the caller on `out`, then answers requests from `in` one at a time until the caller
// closes the pipe (0) or sends something malformed (1, after an answer saying what). A helper that
// is not ready ends after its greeting (1).
int ServeConnection(int in, int out, DeviceAccess& access, const Hello& hello);

}  // namespace zelta::linux_os::rawio
