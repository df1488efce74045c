#pragma once
// A small ISO 9660 image for the simulated drive's disc: a primary volume descriptor at sector 16
// and a terminator at 17, every other sector filled with a pattern that tells its address, so
// that a test can tell which sector a read returned.

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace zelta::testing {

inline constexpr std::uint32_t kIsoSectorBytes = 2048;

inline std::uint8_t IsoPatternByte(std::uint32_t lba, std::uint32_t offset) {
  return static_cast<std::uint8_t>(lba * 31 + offset / 7);
}

inline std::vector<std::uint8_t> IsoSector(std::uint32_t lba) {
  std::vector<std::uint8_t> sector(kIsoSectorBytes, 0);
  if (lba == 16 || lba == 17) {
    sector[0] = lba == 16 ? 1 : 255;  // primary volume descriptor, then the set's terminator
    const char id[] = "CD001";
    for (int i = 0; i < 5; ++i) sector[1 + i] = static_cast<std::uint8_t>(id[i]);
    sector[6] = 1;
    return sector;
  }
  for (std::uint32_t i = 0; i < kIsoSectorBytes; ++i) sector[i] = IsoPatternByte(lba, i);
  return sector;
}

// Writes an image of `sectors` sectors (at least 18) to path.
inline bool WriteIsoImage(const std::string& path, std::uint32_t sectors) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  for (std::uint32_t lba = 0; lba < sectors && out; ++lba) {
    const std::vector<std::uint8_t> sector = IsoSector(lba);
    out.write(reinterpret_cast<const char*>(sector.data()), kIsoSectorBytes);
  }
  return static_cast<bool>(out);
}

}  // namespace zelta::testing
