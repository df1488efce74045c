#pragma once
// The firmware's own account of what it was sent and what it answered, one line per command or
// event with the time on its clock, for the kernel drives of the virtual machine's cases.

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/sim/firmware_drive.h"

namespace zelta::kernel_drive {

class FirmwareLog {
 public:
  FirmwareLog() = default;
  FirmwareLog(const FirmwareLog&) = delete;
  FirmwareLog& operator=(const FirmwareLog&) = delete;
  ~FirmwareLog();
  // Appends to the file; without a path, to standard error.
  bool Open(const std::string& path);
  void Line(double at, const std::string& text);

 private:
  std::FILE* file_ = stderr;
};

std::string Hex(const std::uint8_t* bytes, std::size_t n);
// "CDB <12 bytes> DIR in LEN 96", and the data of a data-out command.
std::string RequestText(const sim::DriveRequest& request);
// " STATUS 2 SENSE 5/20/00 XFER 0 BUSY 0.002", the start of the data that went back, and where
// the tray is when the firmware says.
std::string AnswerText(const sim::DriveRequest& request, const sim::DriveAnswer& answer,
                       const sim::FirmwareDrive* firmware);

}  // namespace zelta::kernel_drive
