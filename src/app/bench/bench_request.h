#pragma once
// What the operator asks of every drive at the bench: the items, the cycles, the log, the evidence.
// The same for each drive of one command, whether one drive is tested, several or those that come.

#include <array>
#include <string>

namespace zelta {
class CertificateWriter;
class TraceWriter;
}  // namespace zelta

#include "app/record/run_evidence.h"
#include "app/self_test_items.h"

namespace zelta {

struct CycleSettings {
  int repeat = 1;          // cycles at most; 0 with untilFail or a duration: no limit
  bool untilFail = false;  // stop after the first cycle with a failed test
  // A burn-in's time: no cycle starts once it has run out (the one under way ends first); 0: none.
  double durationSeconds = 0;
};

// Whether the operator asked for more than the one run the window makes.
inline bool Repeated(const CycleSettings& cycles) {
  return cycles.repeat != 1 || cycles.untilFail || cycles.durationSeconds > 0;
}

struct BenchRequest {
  // The items named (by itemIndex); without a choice every offered item runs.
  bool itemsChosen = false;
  std::array<bool, kItemCount> items{};
  CycleSettings cycles;
  // Logging asked for, to the operator's file (empty: the stored LOG_PATH).
  bool log = false;
  std::string logFile;
  EvidenceSettings evidence;
  bool keepHistory = true;
  // The command trace the drives' sessions write to, and its file; null without one.
  const TraceWriter* trace = nullptr;
  std::string tracePath;
  // Where each drive's certificate goes once its run is kept; null: none asked for.
  CertificateWriter* certificates = nullptr;
};

}  // namespace zelta
