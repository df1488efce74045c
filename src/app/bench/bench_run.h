#pragma once
// One drive's run at the bench, written once for every way zelta-cli tests drives (one drive,
// several at once, drives that come and go): what the drive offers and the items ticked, its log
// target, its cycles, the run's record, its history line and its exit code. The front end gives
// the drive's session and a view; it prints, and runs the drive on a thread where it wants.

#include <array>
#include <string>

#include "app/bench/bench_request.h"
#include "app/bench/bench_view.h"
#include "app/feature_walk.h"
#include "app/record/run_record.h"
#include "app/test_log.h"

namespace zelta {

class AtapiDevice;

// How the drive stands at the bench; it decides what the run says at its end and whether the
// drive keeps its place in the list.
enum class DrivePlace {
  Alone,         // run, or run --drive N
  AmongSeveral,  // run --all, run --drive N --drive M
  Watched,       // run --watch: plugged in, and taken out at any time
};

// The ended value of a drive that does not offer an item the operator named.
inline constexpr char kNotOfferedEnded[] = "item-not-offered";

struct DriveRunResult {
  // The run's record; for a refused drive without recordRefusedDrive, its ended value alone.
  RunRecord record;
  int exitCode = 0;
};

class BenchRun {
 public:
  // device: the drive's own session, index: the drive in its table; device is not owned and
  // outlives the run.
  BenchRun(AtapiDevice& device, int index, BenchRequest request, DrivePlace place, LogTarget log);

  // Makes the drive current and reads what it offers.
  void Discover();
  // After Discover: refuses the drive (no self-test feature, an item named that it does not offer),
  // or runs its cycles and keeps the run's history line.
  DriveRunResult Run(DriveRunView& view);

 private:
  DriveRunResult Refuse(DriveRunView& view, const std::string& why, const char* ended);
  // A drive that comes and goes has no lasting place in the list.
  bool KeepsItsIndex() const { return place_ != DrivePlace::Watched; }

  AtapiDevice& device_;
  int index_;
  BenchRequest request_;
  DrivePlace place_;
  LogTarget log_;
  SelfTestFeature feature_;
};

}  // namespace zelta
