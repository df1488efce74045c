#pragma once
// The whole 2352-byte frame of a Mode 1 CD-ROM sector as the disc carries it (ECMA-130): sync,
// header with the sector's address, the 2048 bytes of user data, the EDC and the P and Q parity of
// its error correction. READ CD hands out parts of it.

#include <cstdint>

namespace zelta::sim {

inline constexpr std::uint32_t kRawSectorBytes = 2352;
inline constexpr std::uint32_t kSyncBytes = 12;
inline constexpr std::uint32_t kHeaderBytes = 4;
inline constexpr std::uint32_t kEdcEccBytes = 288;  // EDC, 8 zero bytes, P and Q parity

// The sector at lba (0 is 00:02:00) holding the 2048 bytes of user.
void EncodeMode1Sector(std::uint32_t lba, const std::uint8_t* user, std::uint8_t* frame);

// Minutes, seconds and frames of an address (lba + 150 frames of lead-in gap).
struct Msf {
  std::uint8_t minute = 0;
  std::uint8_t second = 0;
  std::uint8_t frame = 0;
};
Msf MsfOf(std::uint32_t lba);
// The address of an MSF time; false for one before 00:02:00 or with seconds or frames out of range.
bool LbaOf(Msf msf, std::uint32_t* lba);

}  // namespace zelta::sim
