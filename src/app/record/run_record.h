#pragma once
// What one run of one drive leaves as evidence: when it ran, which drive, each item's result,
// seconds and reason, how it ended, and who ran it. The terminal program prints it as JSON and
// every front end appends it to the history.

#include <array>
#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "app/failure_reason.h"
#include "app/self_test_items.h"
#include "drive/drive_identity.h"
#include "drive/drive_types.h"

namespace zelta {

// serialSource of a drive whose serial number was not asked for (no command went to it after
// its refusal, or its run ended before the items).
inline constexpr char kSerialNotRead[] = "not-read";

// The version of the layout of run objects and history lines; readers tell a newer one.
inline constexpr int kRunFormatVersion = 1;

struct ItemOutcome {
  enum class Result { NotRun, Passed, Failed };
  Result result = Result::NotRun;
  std::optional<double> seconds;  // from the item's start to its verdict
  // Why the item did not pass: a failed test, or the tray step at which the run ended.
  std::optional<FailureReason> reason;
};

// Passes and fails of each item over the cycles of a repeated run, by itemIndex.
struct ItemCounts {
  std::array<int, kItemCount> passed{};
  std::array<int, kItemCount> failed{};
};

// What became of a file the run was asked to write: its log (a record per complete cycle) or the
// command trace.
struct WrittenFile {
  std::string path;    // empty: none was known (the log path was not set)
  std::string status;  // "written", "none-due" (no cycle completed), "path-not-set",
                       // "cannot-open", "cannot-create", "cannot-write"
  std::string error;   // the system's reason when something was not written
  int records = 0;     // log records written
  bool Lost() const { return status != "written" && status != "none-due"; }
};

struct RunRecord {
  using Clock = std::chrono::system_clock;
  Clock::time_point startedAt{};
  Clock::time_point endedAt{};
  int driveIndex = -1;  // -1: no drive (then drive is not used)
  DriveInfo drive{};
  std::optional<DriveIdentity> identity;        // read at the run's end; empty when not read
  std::array<ItemOutcome, kItemCount> items{};  // by itemIndex
  std::string ended;                            // "completed", "tray-out-failed", ...
  std::string operatorName;                     // empty: not given
  std::string asset;
  bool simulated = false;  // run on the simulated PC, not on a real drive
  // A drive that comes and goes (run --watch) has no lasting index in the list.
  bool lastingIndex = true;
  bool removed = false;  // taken out during its run
  // The cycles run and their counts; 0 for a run that never started (then no counts).
  int cycles = 0;
  ItemCounts counts;
  // When they were asked for: the log records, the trace.
  std::optional<WrittenFile> log;
  std::optional<WrittenFile> trace;
};

// "2026-03-15T14:05:09Z".
std::string IsoUtc(RunRecord::Clock::time_point when);
// The drive as the list shows it: address, letter, identification, class.
nlohmann::ordered_json DriveRecordJson(int index, const DriveInfo& info);
// "counts": one object per item in row order, {"name", "passed", "failed"}.
nlohmann::ordered_json CountsJson(const ItemCounts& counts);
// The run object of zelta-cli's JSON.
nlohmann::ordered_json RunJson(const RunRecord& run);
// One history line: the run object with the machine's name and whether the PC was simulated.
nlohmann::ordered_json HistoryLineJson(const RunRecord& run, const std::string& host);

}  // namespace zelta
