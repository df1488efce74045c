#pragma once
// One drive's run at the bench, written once for every way zelta-cli tests drives (one drive,
// several at once, drives that come and go): what the drive offers and the items ticked, its log
// target, its cycles, the run's record, its history line and its exit code. The front end gives
// the drive's session and a view; it prints, and runs the drive on a thread where it wants.

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "app/bench/bench_request.h"
#include "app/bench/bench_view.h"
#include "app/feature_walk.h"
#include "app/record/run_record.h"
#include "app/test_log.h"

namespace zelta {

class AtapiDevice;
class DriveCatalog;
struct DriveIdentity;
class TraceWriter;

// Why the trace ends early, in the system's words.
std::string TraceFailureText(const TraceWriter& trace);
// "Drive: KALDOR CD-RW  KD4411R 1.20, serial KD4411R-30517" (or "no serial number"), fit for a
// terminal: the line a drive's run starts with.
std::string DriveHeading(const DriveIdentity& identity);

// How the drive stands at the bench; it decides what the run says at its end and whether the
// drive keeps its place in the list.
enum class DrivePlace {
  Alone,         // run, or run --drive N
  AmongSeveral,  // run --all, run --drive N --drive M
  Watched,       // run --watch: plugged in, and taken out at any time
};

// The ended value of a drive that does not offer an item the operator named.
inline constexpr char kNotOfferedEnded[] = "item-not-offered";
// The ended value of a run whose drive let a command go unanswered for the command time-out.
inline constexpr char kTimedOutEnded[] = "timed-out";

struct DriveRunResult {
  // The run's record, also of a refused drive.
  RunRecord record;
  int exitCode = 0;
  // The certificate written (the PDF where the build draws them, else the page); empty: none.
  std::string certificate;
};

// A bench refused before any drive was chosen (no drive, no drive of the supported model; ended
// says which), or drives whose test broke off on an unexpected error ("failed"): a record for each
// drive named that the list holds (named as discovery found it, sent nothing, its history line
// kept), or one record without a drive when none was named.
// historyNotKept hears the warning of a line that could not be kept.
std::vector<RunRecord> RefuseBench(const DriveCatalog* drives, const std::vector<int>& named,
                                   const char* ended, const BenchRequest& request,
                                   const std::function<void(const std::string&)>& historyNotKept);

class BenchRun {
 public:
  // device: the drive's own session, index: the drive in its table; device is not owned and
  // outlives the run. listIndex: the drive's index in the whole list, as its record names it (-1:
  // index).
  BenchRun(AtapiDevice& device, int index, BenchRequest request, DrivePlace place, LogTarget log,
           int listIndex = -1);

  // Makes the drive current and reads what it offers.
  void Discover();
  // After Discover: refuses the drive (no self-test feature, an item named that it does not offer),
  // or runs its cycles; either way keeps the run's history line.
  DriveRunResult Run(DriveRunView& view);

 private:
  DriveRunResult Refuse(DriveRunView& view, const std::string& why, const char* ended);
  // What became of the trace, into the record and its exit code; then the run's history line,
  // unless the operator left it out, and its certificate when one is asked for.
  void Keep(DriveRunView& view, DriveRunResult& result) const;
  // A drive that comes and goes has no lasting place in the list.
  bool KeepsItsIndex() const { return place_ != DrivePlace::Watched; }

  AtapiDevice& device_;
  int index_;
  int listIndex_;
  BenchRequest request_;
  DrivePlace place_;
  LogTarget log_;
  SelfTestFeature feature_;
};

}  // namespace zelta
