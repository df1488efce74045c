#include "platform/linux/helper/rawio_commands.h"

#include <cstdint>
#include <cstdio>
#include <vector>

namespace zelta::linux_os::rawio {

namespace {

enum class LengthRule {
  None,              // no data phase
  AllocationByte4,   // data in, as many bytes as CDB byte 4 allows
  AllocationBytes7,  // data in, as many bytes as CDB bytes 7 and 8 allow
  Exactly12,         // the self-test packets
};

// One command: the bits of each CDB byte that its builder may set, or for the vendor command the
// exact bytes (`fixed`).
struct Allowed {
  std::uint8_t opcode;
  int subCommand;  // CDB byte 1 for the vendor command, -1 for the others
  const char* name;
  std::uint8_t direction;
  LengthRule length;
  std::uint8_t mask[kCdbLength];
  std::uint8_t fixed[kCdbLength];
};

constexpr Allowed kAllowed[] = {
    {0x00, -1, "TEST UNIT READY", kNoData, LengthRule::None, {}, {}},
    {0x12,
     -1,
     "INQUIRY",
     kDataIn,
     LengthRule::AllocationByte4,
     {0x00, 0x01, 0xFF, 0x00, 0xFF, 0xFF},
     {}},
    {0x1B, -1, "START STOP UNIT", kNoData, LengthRule::None, {0x00, 0x01, 0x00, 0x00, 0xF3}, {}},
    {0x46,
     -1,
     "GET CONFIGURATION",
     kDataIn,
     LengthRule::AllocationBytes7,
     {0x00, 0x03, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF},
     {}},
    {0x4A,
     -1,
     "GET EVENT STATUS NOTIFICATION",
     kDataIn,
     LengthRule::AllocationBytes7,
     {0x00, 0x01, 0x00, 0x00, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0xFF},
     {}},
    {0x5A,
     -1,
     "MODE SENSE(10)",
     kDataIn,
     LengthRule::AllocationBytes7,
     {0x00, 0x08, 0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF},
     {}},
    {0xE6,
     0x02,
     "self-test request",
     kDataOut,
     LengthRule::Exactly12,
     {},
     {0xE6, 0x02, 0, 0, 0, 0, 0, 0, 0x0C, 0, 0, 0}},
    {0xE6,
     0x03,
     "self-test result",
     kDataIn,
     LengthRule::Exactly12,
     {},
     {0xE6, 0x03, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
};

// What the program reads with INQUIRY and GET CONFIGURATION: the standard data, the supported
// vital product data pages and the unit serial number page; the feature list from the start
// (RT 0), the profile list and the serial number feature (RT 2).
struct Read {
  std::uint8_t opcode;
  std::uint8_t byte1;
  std::uint16_t what;  // page code, or starting feature number
};
constexpr Read kReads[] = {
    {0x12, 0x00, 0x00},   {0x12, 0x01, 0x00},   {0x12, 0x01, 0x80},
    {0x46, 0x00, 0x0000}, {0x46, 0x02, 0x0000}, {0x46, 0x02, 0x0108},
};

bool IsProgramRead(const std::uint8_t* cdb) {
  const std::uint16_t what =
      cdb[0] == 0x12 ? cdb[2] : static_cast<std::uint16_t>(cdb[2] << 8 | cdb[3]);
  for (const Read& read : kReads) {
    if (read.opcode == cdb[0] && read.byte1 == (cdb[1] & 0x03) && read.what == what) return true;
  }
  return false;
}

std::string Hex(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "%02X", value & 0xFFu);
  return text;
}

const char* DirectionName(std::uint8_t direction) {
  return direction == kDataIn ? "in" : direction == kDataOut ? "out" : "none";
}

std::uint32_t AllowedLength(const Allowed& command, const std::uint8_t* cdb) {
  switch (command.length) {
    case LengthRule::None:
      return 0;
    case LengthRule::AllocationByte4:
      return cdb[4];
    case LengthRule::AllocationBytes7:
      return static_cast<std::uint32_t>(cdb[7]) << 8 | cdb[8];
    case LengthRule::Exactly12:
      return 12;
  }
  return 0;
}

// The request data are the helper's whole extra power, so only the program's own pass: the header
// 00 0A 00 00 and exactly one test flag set in bytes 4 to 10.
bool IsSelfTestRequest(const std::vector<std::uint8_t>& data) {
  constexpr std::size_t kFirstFlag = 4, kLastFlag = 10;
  if (data.size() != 12 || data[0] != 0x00 || data[1] != 0x0A || data[2] != 0x00 ||
      data[3] != 0x00 || data[11] != 0x00) {
    return false;
  }
  int flags = 0;
  for (std::size_t i = kFirstFlag; i <= kLastFlag; ++i) {
    if (data[i] > 1) return false;
    flags += data[i];
  }
  return flags == 1;
}

}  // namespace

std::string CheckCommand(const Request& request) {
  const std::uint8_t* cdb = request.cdb;
  const Allowed* command = nullptr;
  for (const Allowed& candidate : kAllowed) {
    if (candidate.opcode == cdb[0] &&
        (candidate.subCommand < 0 || candidate.subCommand == cdb[1])) {
      command = &candidate;
    }
  }
  if (command == nullptr) {
    if (cdb[0] == 0xE6) return "sub-command E6/" + Hex(cdb[1]) + " is not one this program sends";
    return "opcode " + Hex(cdb[0]) + " is not one this program sends";
  }
  const std::string name = command->name;
  for (std::size_t i = 1; i < kCdbLength; ++i) {
    const bool exact = command->subCommand >= 0;
    if (exact ? cdb[i] != command->fixed[i] : (cdb[i] & ~command->mask[i]) != 0) {
      return name + ": CDB byte " + std::to_string(i) + " " + Hex(cdb[i]) +
             " is not what this program sends";
    }
  }
  if ((cdb[0] == 0x12 || cdb[0] == 0x46) && !IsProgramRead(cdb)) {
    return name + ": CDB bytes 1 to 3 " + Hex(cdb[1]) + " " + Hex(cdb[2]) + " " + Hex(cdb[3]) +
           " ask for what this program does not read";
  }
  // A data-in command of length 0 moves nothing, as the backend treats it.
  const std::uint8_t direction =
      request.direction == kDataIn && request.length == 0 ? kNoData : request.direction;
  const std::uint32_t length = AllowedLength(*command, cdb);
  const std::uint8_t expected = length == 0 ? kNoData : command->direction;
  if (direction != expected) {
    return name + ": direction " + DirectionName(request.direction) + " instead of " +
           DirectionName(command->direction);
  }
  if (request.length != length) {
    return name + ": length " + std::to_string(request.length) + " where the CDB allows " +
           std::to_string(length);
  }
  if (command->opcode == 0xE6 && command->subCommand == 0x02 && !IsSelfTestRequest(request.data)) {
    return name + ": the data are not one of the seven requests this program sends";
  }
  return {};
}

std::string CheckDevicePath(const std::string& path) {
  constexpr char kPrefix[] = "/dev/sr";
  constexpr std::size_t kPrefixLength = sizeof kPrefix - 1;
  const bool digits = path.size() > kPrefixLength && path.size() <= kPrefixLength + 4 &&
                      path.compare(0, kPrefixLength, kPrefix) == 0 &&
                      path.find_first_not_of("0123456789", kPrefixLength) == std::string::npos;
  if (!digits) return "\"" + path.substr(0, kMaxDevicePath) + "\" is not an optical drive's device";
  return {};
}

}  // namespace zelta::linux_os::rawio
