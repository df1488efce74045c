#pragma once
// A drive's run, once or over and over (--repeat, --until-fail), with the passes and fails of each
// item counted over the cycles.

#include <array>

#include "app/bench/bench_request.h"
#include "app/bench/bench_view.h"
#include "app/record/run_record.h"
#include "app/self_test_run.h"
#include "app/test_log.h"
#include "drive/drive_identity.h"

namespace zelta {

class AtapiDevice;

struct CyclesResult {
  SelfTestRun::Outcome outcome = SelfTestRun::Outcome::Completed;  // of the last cycle
  // From the first cycle's start to the last one's end: the last cycle's items, the cycles and
  // their counts, the drive's identity read after the first cycle.
  RunRecord record;
  int exitCode = 0;  // the worst over the cycles
};

// Runs the cycles on the current drive of device, each cycle exactly as a press of Start. Ends
// after the cycles asked for, at the first cycle that did not complete (tray failure, stop), or
// with untilFail at the first cycle with a failed test. Repeated, each cycle is announced and the
// counts are told at the end.
// With a duration, no cycle starts once it has run out; the one under way ends first.
// log: where each complete cycle's record goes; index: the drive's, as the record names it. The
// run's history line is the caller's, kept once the record is complete. identity: the drive's,
// when it was read before the cycles; otherwise it is read at the end of the first cycle that went
// past the item check, as the window reads it.
CyclesResult RunCycles(AtapiDevice& device, int index, const std::array<bool, kItemCount>& ticked,
                       const LogTarget& log, const CycleSettings& cycles,
                       const EvidenceSettings& evidence, DriveRunView& view,
                       const DriveIdentity* identity = nullptr);

}  // namespace zelta
