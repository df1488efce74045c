#pragma once
// Which items a drive offers, asked the way the window asks when a drive is picked.

#include <cstdio>

#include "app/feature_walk.h"

namespace zelta {
class AtapiDevice;
}

namespace zelta::cli {

inline constexpr char kNoFeatureMessage[] = "This drive does not have this feature !";

// Makes the drive current and reads its self-test feature; found is false when the drive does
// not answer GET CONFIGURATION or its answer lacks the feature.
SelfTestFeature DiscoverItems(AtapiDevice& device, int driveIndex);

// The drive --drive names, or the one the window selects; -1 (reported on err) when the list
// holds no drive of that index.
int ChooseDrive(const AtapiDevice& device, int requested, std::FILE* err);

}  // namespace zelta::cli
