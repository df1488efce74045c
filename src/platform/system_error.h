#pragma once
// The system's error of a failed call, carried as a Windows last-error value. Windows keeps bit 29
// of such a value for applications; the errors of other systems are placed there, so that one
// number names the cause on every backend.

#include <cstdint>
#include <string>

namespace zelta {

inline constexpr std::uint32_t kApplicationErrorBit = 0x20000000u;
// errno of a failed system call, in the low 16 bits.
inline constexpr std::uint32_t kErrnoErrorBase = kApplicationErrorBit | 0x00010000u;
// SG_IO completed but the host adapter or its driver failed the command: host status in bits 8-15,
// driver status in bits 0-7.
inline constexpr std::uint32_t kSgStatusErrorBase = kApplicationErrorBit | 0x00020000u;

constexpr std::uint32_t ErrnoError(int errnoValue) {
  return kErrnoErrorBase | (static_cast<std::uint32_t>(errnoValue) & 0xFFFFu);
}

constexpr std::uint32_t SgStatusError(unsigned hostStatus, unsigned driverStatus) {
  return kSgStatusErrorBase | ((hostStatus & 0xFFu) << 8) | (driverStatus & 0xFFu);
}

// One word for a trace: "5" for a system's own code, "errno=1", "host=0x03,driver=0x00".
std::string SystemErrorText(std::uint32_t lastError);

}  // namespace zelta
