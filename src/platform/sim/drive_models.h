#pragma once
// The drive models the simulated PC can hold: their identification, capabilities and feature set.
// Each is a believable drive of its kind; only the KALDOR KD4411R carries the self-test feature.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zelta::sim {

// Profile numbers of the feature list.
inline constexpr std::uint16_t kProfileCdRom = 0x0008;
inline constexpr std::uint16_t kProfileCdR = 0x0009;
inline constexpr std::uint16_t kProfileCdRw = 0x000A;
inline constexpr std::uint16_t kProfileDvdRom = 0x0010;
inline constexpr std::uint16_t kProfileDvdRSequential = 0x0011;
inline constexpr std::uint16_t kProfileDvdRwRestricted = 0x0013;
inline constexpr std::uint16_t kProfileDvdRwSequential = 0x0014;
inline constexpr std::uint16_t kProfileDvdPlusRw = 0x001A;
inline constexpr std::uint16_t kProfileDvdPlusR = 0x001B;

// Bits of the capabilities page (0x2A): byte 2 reads, byte 3 writes.
inline constexpr std::uint8_t kReadCdR = 0x01;
inline constexpr std::uint8_t kReadCdRw = 0x02;
inline constexpr std::uint8_t kReadDvdRom = 0x08;
inline constexpr std::uint8_t kReadDvdR = 0x10;
inline constexpr std::uint8_t kWriteCdR = 0x01;
inline constexpr std::uint8_t kWriteCdRw = 0x02;
inline constexpr std::uint8_t kWriteTest = 0x04;
inline constexpr std::uint8_t kWriteDvdR = 0x10;

inline constexpr std::size_t kInquiryLength = 96;

struct DriveModel {
  std::string name;  // short name used by scenario files
  std::string description;
  // Identification as INQUIRY carries it; shorter texts are padded with spaces. An empty vendor
  // and product with zeroIdentification set gives 24 zero bytes instead.
  std::string vendor;          // 8
  std::string product;         // 16
  std::string revision;        // 4
  std::string vendorSpecific;  // 20
  bool zeroIdentification = false;
  bool answersInquiry = true;
  std::uint8_t readCaps = 0;
  std::uint8_t writeCaps = 0;
  std::uint16_t maxReadSpeed = 0;       // kB/s
  std::uint16_t maxWriteSpeed = 0;      // kB/s
  std::vector<std::uint16_t> profiles;  // in the drive's order of preference
  bool selfTest = false;                // carries the self-test feature 0xFFDF
};

const std::vector<DriveModel>& DriveModels();
// Null when no model has that short name.
const DriveModel* FindDriveModel(std::string_view name);
// "kd4411r, cdrom, ..." for error messages and help texts.
std::string DriveModelNames();

// The write speeds a writer offers (kB/s, fastest first): the usual CD steps up to its maximum;
// none for a reader.
std::vector<std::uint16_t> WriteSpeeds(const DriveModel& model);
// The slowest read speed SET CD SPEED can choose (4x).
inline constexpr std::uint16_t kSlowestReadSpeed = 706;

// Pads or cuts text to width with spaces, as INQUIRY fields are.
std::string PadField(std::string_view text, std::size_t width);

// The 96 bytes of standard INQUIRY data for the model.
std::array<std::uint8_t, kInquiryLength> InquiryData(const DriveModel& model);

}  // namespace zelta::sim
