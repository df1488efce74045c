#pragma once
// Which drives a bench tests and which of their items: the drives named or the ones the window
// would pick, what each drive offers, and the items ticked for its run.

#include <array>
#include <string>
#include <vector>

#include "app/bench/bench_request.h"
#include "app/feature_walk.h"

namespace zelta {

class AtapiDevice;
class DriveCatalog;

struct DriveChoice {
  std::vector<int> drives;  // by index, in the list's order, each once; empty when refused
  int exitCode = 0;         // when refused: why (kExitUsage, kExitNotMade)
  std::string refusal;      // when refused: what the operator is told
};

// One drive: the one requested (an index in the list), or with -1 the one the window selects (the
// last of the supported model).
DriveChoice ChooseDrive(const DriveCatalog& drives, int requested);
// Several drives: every drive of the supported model (all), or each one requested.
DriveChoice ChooseDrives(const DriveCatalog& drives, bool all, const std::vector<int>& requested);

// Makes the drive current and reads its self-test feature, the way the window asks when a drive
// is picked.
SelfTestFeature DiscoverItems(AtapiDevice& device, int driveIndex);

// The items a run ticks: those the drive offers, or those the request names. False, with *missing
// the caption of the first named item the drive does not offer, when one is not offered.
bool TickedItems(const std::array<bool, kItemCount>& offered, const BenchRequest& request,
                 std::array<bool, kItemCount>* ticked, std::string* missing);

}  // namespace zelta
