/*
 * Gives the firmware's handlers the sense keys and additional sense codes for a failed command,
 * and moves big-endian numbers in and out of command blocks and reply buffers. The Be functions
 * read a field and the Put functions write one, most significant byte first. None of them checks
 * its offset, so the caller must keep the whole field inside the block or an already sized buffer.
 */
#pragma once
// Sense codes and byte helpers the firmware's files share.

#include <array>
#include <cstdint>
#include <vector>

namespace zelta::sim::firmware {

// Sense keys.
inline constexpr std::uint8_t kNotReady = 0x02;
inline constexpr std::uint8_t kMediumError = 0x03;
inline constexpr std::uint8_t kHardwareError = 0x04;
inline constexpr std::uint8_t kIllegalRequest = 0x05;
inline constexpr std::uint8_t kUnitAttention = 0x06;

// Additional sense codes.
inline constexpr std::uint8_t kAscBecomingReady = 0x04;
inline constexpr std::uint8_t kAscUnrecoveredRead = 0x11;
inline constexpr std::uint8_t kAscParameterListLength = 0x1A;
inline constexpr std::uint8_t kAscInvalidOpcode = 0x20;
inline constexpr std::uint8_t kAscLbaOutOfRange = 0x21;
inline constexpr std::uint8_t kAscInvalidFieldInCdb = 0x24;
inline constexpr std::uint8_t kAscInvalidFieldInParameters = 0x26;
inline constexpr std::uint8_t kAscMediumMayHaveChanged = 0x28;
inline constexpr std::uint8_t kAscPowerOn = 0x29;
inline constexpr std::uint8_t kAscSequenceError = 0x2C;
inline constexpr std::uint8_t kAscSavingNotSupported = 0x39;
inline constexpr std::uint8_t kAscMediumNotPresent = 0x3A;
inline constexpr std::uint8_t kAscFailedSelfTest = 0x3E;
inline constexpr std::uint8_t kAscLoadEjectFailed = 0x53;
inline constexpr std::uint8_t kAscIllegalModeForTrack = 0x64;

// The first byte is the high one: 0x01 then 0x02 gives 0x0102, or 258.
inline std::uint16_t Be16(const std::array<std::uint8_t, 16>& cdb, std::size_t at) {
  return static_cast<std::uint16_t>((cdb[at] << 8) | cdb[at + 1]);
}
inline std::uint32_t Be24(const std::array<std::uint8_t, 16>& cdb, std::size_t at) {
  return (std::uint32_t{cdb[at]} << 16) | (std::uint32_t{cdb[at + 1]} << 8) | cdb[at + 2];
}
inline std::uint32_t Be32(const std::array<std::uint8_t, 16>& cdb, std::size_t at) {
  return (std::uint32_t{Be16(cdb, at)} << 16) | Be16(cdb, at + 2);
}
// Each high byte is widened before its shift, because a byte promoted to int and shifted by 24
// could reach the sign bit.
inline std::uint32_t Be32(const std::uint8_t* data) {
  return (std::uint32_t{data[0]} << 24) | (std::uint32_t{data[1]} << 16) |
         (std::uint32_t{data[2]} << 8) | data[3];
}

// Keeps the low 16 bits of value; the vector must already hold at + 2 bytes, since nothing here
// grows it.
inline void Put16(std::vector<std::uint8_t>& data, std::size_t at, std::uint32_t value) {
  data[at] = static_cast<std::uint8_t>(value >> 8);
  data[at + 1] = static_cast<std::uint8_t>(value);
}
inline void Put16(std::array<std::uint8_t, 16>& cdb, std::size_t at, std::uint32_t value) {
  cdb[at] = static_cast<std::uint8_t>(value >> 8);
  cdb[at + 1] = static_cast<std::uint8_t>(value);
}
inline void Put32(std::vector<std::uint8_t>& data, std::size_t at, std::uint32_t value) {
  Put16(data, at, value >> 16);
  Put16(data, at + 2, value & 0xFFFF);
}

}  // namespace zelta::sim::firmware
