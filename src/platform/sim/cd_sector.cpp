#include "platform/sim/cd_sector.h"

#include <array>
#include <cstring>

namespace zelta::sim {

namespace {

constexpr std::uint32_t kFramesPerSecond = 75;
constexpr std::uint32_t kLeadInFrames = 150;

// The EDC is a CRC-32 over sync, header and user data, with the polynomial
// (x^16 + x^15 + x^2 + 1)(x^16 + x^2 + x + 1), least significant bit first.
constexpr std::array<std::uint32_t, 256> EdcTable() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t edc = i;
    for (int bit = 0; bit < 8; ++bit) edc = (edc >> 1) ^ ((edc & 1) != 0 ? 0xD8018001u : 0);
    table[i] = edc;
  }
  return table;
}

// GF(2^8) over x^8 + x^4 + x^3 + x^2 + 1: times alpha, and division by (1 + alpha).
struct GaloisTables {
  std::array<std::uint8_t, 256> timesAlpha{};
  std::array<std::uint8_t, 256> overOnePlusAlpha{};
};
constexpr GaloisTables MakeGalois() {
  GaloisTables t;
  for (std::uint32_t i = 0; i < 256; ++i) {
    const std::uint32_t doubled = (i << 1) ^ ((i & 0x80) != 0 ? 0x11Du : 0);
    t.timesAlpha[i] = static_cast<std::uint8_t>(doubled);
    t.overOnePlusAlpha[i ^ doubled] = static_cast<std::uint8_t>(i);
  }
  return t;
}

constexpr std::array<std::uint32_t, 256> kEdc = EdcTable();
constexpr GaloisTables kGalois = MakeGalois();

// Two parity bytes for each of `vectors` code words of `length` bytes, read from data in steps of
// `step` (wrapping within the vectors' area), the words interleaved over the even and odd bytes.
void Parity(const std::uint8_t* data, std::uint32_t vectors, std::uint32_t length,
            std::uint32_t start, std::uint32_t step, std::uint8_t* parity) {
  const std::uint32_t area = vectors * length;
  for (std::uint32_t v = 0; v < vectors; ++v) {
    std::uint32_t at = (v >> 1) * start + (v & 1);
    std::uint8_t weighted = 0;
    std::uint8_t sum = 0;
    for (std::uint32_t i = 0; i < length; ++i) {
      weighted = kGalois.timesAlpha[weighted ^ data[at]];
      sum ^= data[at];
      at += step;
      if (at >= area) at -= area;
    }
    const std::uint8_t first = kGalois.overOnePlusAlpha[kGalois.timesAlpha[weighted] ^ sum];
    parity[v] = first;
    parity[v + vectors] = first ^ sum;
  }
}

std::uint8_t Bcd(std::uint32_t value) {
  return static_cast<std::uint8_t>(((value / 10) << 4) | (value % 10));
}

}  // namespace

Msf MsfOf(std::uint32_t lba) {
  const std::uint32_t frames = lba + kLeadInFrames;
  return Msf{static_cast<std::uint8_t>(frames / (60 * kFramesPerSecond)),
             static_cast<std::uint8_t>(frames / kFramesPerSecond % 60),
             static_cast<std::uint8_t>(frames % kFramesPerSecond)};
}

bool LbaOf(Msf msf, std::uint32_t* lba) {
  if (msf.second >= 60 || msf.frame >= kFramesPerSecond) return false;
  const std::uint32_t frames =
      (std::uint32_t{msf.minute} * 60 + msf.second) * kFramesPerSecond + msf.frame;
  if (frames < kLeadInFrames) return false;
  *lba = frames - kLeadInFrames;
  return true;
}

void EncodeMode1Sector(std::uint32_t lba, const std::uint8_t* user, std::uint8_t* frame) {
  std::memset(frame, 0, kRawSectorBytes);
  std::memset(frame + 1, 0xFF, 10);
  const Msf msf = MsfOf(lba);
  frame[12] = Bcd(msf.minute);
  frame[13] = Bcd(msf.second);
  frame[14] = Bcd(msf.frame);
  frame[15] = 0x01;
  std::memcpy(frame + 16, user, 2048);
  std::uint32_t edc = 0;
  for (std::uint32_t i = 0; i < 2064; ++i) edc = (edc >> 8) ^ kEdc[(edc ^ frame[i]) & 0xFF];
  for (std::uint32_t i = 0; i < 4; ++i) frame[2064 + i] = static_cast<std::uint8_t>(edc >> (8 * i));
  // P parity over the 43 columns of 24 words from the header on, then Q over 26 diagonals of 43
  // words that include the P parity.
  Parity(frame + 12, 86, 24, 2, 86, frame + 2076);
  Parity(frame + 12, 52, 43, 86, 88, frame + 2248);
}

}  // namespace zelta::sim
