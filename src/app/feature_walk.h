#pragma once
// Reads the drive's self-test feature (0xFFDF) out of a GET CONFIGURATION answer.

#include <array>
#include <cstdint>

#include "app/self_test_items.h"

namespace zelta {

class AtapiDevice;

inline constexpr std::uint16_t kSelfTestFeatureCode = 0xFFDF;
// What the operator is told of a drive that lacks the feature.
inline constexpr char kNoFeatureMessage[] = "This drive does not have this feature !";

struct SelfTestFeature {
  bool found = false;                      // the descriptor is there (Start may be enabled)
  std::array<bool, kItemCount> offered{};  // by itemIndex: bit 1 of flag byte 5 + N
};

// data: the answer; returned: how many of its bytes the drive actually returned. Nothing beyond
// them is read, whatever the length fields claim.
SelfTestFeature FindSelfTestFeature(const std::uint8_t* data, std::uint32_t returned);

// Asks the current drive (GET CONFIGURATION of every feature) and reads its answer; found is false
// when the drive does not answer or its answer lacks the feature.
SelfTestFeature ReadSelfTestFeature(AtapiDevice& device);

}  // namespace zelta
