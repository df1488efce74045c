#pragma once
// What a run of one drive leaves behind besides its log record: the run object with the drive's
// identity, the reasons and the times, and its line in the history.

#include <cstdio>
#include <string>

#include "app/run_record.h"
#include "app/self_test_run.h"
#include "cli/cli_options.h"

namespace zelta {
class AtapiDevice;
}

namespace zelta::cli {

struct EvidenceSettings {
  std::string operatorName;
  std::string asset;
  bool keepHistory = true;
  bool simulated = false;
};

EvidenceSettings EvidenceFrom(const Options& options);

// A run that reached the drive (any outcome): its results, then the drive's identity, read with
// the drive's standard commands after the run's own.
RunRecord RecordRun(AtapiDevice& device, int index, const SelfTestRun& run,
                    SelfTestRun::Outcome outcome, RunRecord::Clock::time_point startedAt,
                    const EvidenceSettings& settings);
// A run that could not start: ended is "no-drive", "unsupported-drive" or "no-feature". With a
// drive (index 0 or more) its identity is read too.
RunRecord RecordRefusal(const char* ended, AtapiDevice* device, int index,
                        const EvidenceSettings& settings);

// The history line of a run that reached a drive, unless turned off; a warning on errors when it
// cannot be kept.
void KeepRun(const RunRecord& run, const EvidenceSettings& settings, std::FILE* errors);

// The exit code of one drive's run: 1 when the drive is at fault (a test failed, the tray did not
// move), 2 when nothing could be tested, 130 when interrupted.
int ExitCodeOf(SelfTestRun::Outcome outcome, const SelfTestRun& run);

}  // namespace zelta::cli
