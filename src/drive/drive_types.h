#pragma once
// The records of the drive session: a command's outcome, a drive table entry, the class codes.

#include <array>
#include <cstdint>

namespace zelta {

enum TransferDirection : std::uint8_t { DataOut = 0, DataIn = 1, NoData = 2 };

struct CommandResult {
  std::uint8_t status = 0;  // 1 success, 2 the drive answered with sense data, 0 failed/timed out
  std::uint8_t senseKey = 0;
  std::uint8_t asc = 0;
  std::uint8_t ascq = 0;
  double elapsedSeconds = 0.0;
  std::uint32_t transferLength = 0;
  bool timedOut = false;
  std::array<std::uint8_t, 12> cdb{};
  std::uint8_t scsiStatus = 0;    // the drive's status byte when the request came back, else 0
  std::uint32_t systemError = 0;  // the system's last error when it did not carry the command out
};

using DriveClass = std::uint8_t;

struct DriveInfo {
  DriveClass driveClass = 0;
  const char* className = nullptr;
  char identification[32] = {};
  char vendorId[9] = {};
  char productId[17] = {};
  char productRevision[5] = {};
  char vendorSpecific[17] = {};
  char rootPath[8] = {};
  std::int16_t adapter = 0;
  std::int16_t target = 0;
  std::int16_t lun = 0;
  std::int16_t path = 0;
  std::uint8_t present = 0;
  std::uint8_t viaAspi = 0;
};

// The application tag that asks the session to use ASPI where ASPI is present.
inline constexpr std::int32_t kAspiApplicationTag = 0x7FFF;

// The supported model's 24-character identification (8 vendor + 16 product characters).
inline constexpr char kSupportedIdentification[] = "KALDOR  CD-RW  KD4411R  ";

}  // namespace zelta
