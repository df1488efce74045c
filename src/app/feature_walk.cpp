#include "app/feature_walk.h"

#include "drive/atapi_device.h"

namespace zelta {

namespace {

// Room for every feature a drive describes.
constexpr std::uint32_t kConfigurationLength = 4096;

constexpr std::uint32_t kFirstDescriptor = 8;
constexpr std::uint32_t kDescriptorHeader = 4;
// The flags of item N sit at byte 5 + N of the descriptor.
constexpr std::uint32_t kFirstFlag = 5;
constexpr std::uint8_t kOfferedBit = 0x02;

}  // namespace

SelfTestFeature FindSelfTestFeature(const std::uint8_t* data, std::uint32_t returned) {
  SelfTestFeature feature;
  if (data == nullptr || returned < 4) return feature;

  // The data length counts the bytes after its own field; the descriptors start 4 bytes later.
  // Kept in 64 bits so that a huge or negative length cannot wrap around.
  const auto dataLength = static_cast<std::int32_t>(
      (static_cast<std::uint32_t>(data[0]) << 24) | (static_cast<std::uint32_t>(data[1]) << 16) |
      (static_cast<std::uint32_t>(data[2]) << 8) | data[3]);
  const std::int64_t limit = static_cast<std::int64_t>(dataLength) - 4;

  std::int64_t walked = 0;
  std::uint64_t position = kFirstDescriptor;
  while (walked < limit) {
    // The drive's lengths are not trusted beyond the bytes it really returned.
    if (position + kDescriptorHeader > returned) break;
    const auto code = static_cast<std::uint16_t>((data[position] << 8) | data[position + 1]);
    const std::uint32_t additionalLength = data[position + 3];
    if (code == kSelfTestFeatureCode) {
      if (position + kFirstFlag + kItemCount > returned) break;
      feature.found = true;
      for (int n = 0; n < kItemCount; ++n) {
        feature.offered[static_cast<std::size_t>(n)] =
            (data[position + kFirstFlag + static_cast<std::uint64_t>(n)] & kOfferedBit) != 0;
      }
      return feature;
    }
    walked += kDescriptorHeader + additionalLength;
    position += kDescriptorHeader + additionalLength;
  }
  return feature;
}

SelfTestFeature ReadSelfTestFeature(AtapiDevice& device) {
  if (!device.GetConfiguration(0, 0, kConfigurationLength, 0)) return {};
  return FindSelfTestFeature(device.ReadBuffer(), device.AnswerLength());
}

}  // namespace zelta
