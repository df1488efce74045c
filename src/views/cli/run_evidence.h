#pragma once
// What a run of one drive leaves behind besides its log record, in the terminal program: the run
// object, its line in the history, and the exit code.

#include <cstdio>

#include "app/record/run_evidence.h"
#include "views/cli/cli_options.h"

namespace zelta::cli {

struct CliEvidence {
  EvidenceSettings settings;
  bool keepHistory = true;
};

CliEvidence EvidenceFrom(const Options& options);

// The history line of a run that reached a drive, unless turned off; a warning on errors when it
// cannot be kept.
void KeepRun(const RunRecord& run, const CliEvidence& evidence, std::FILE* errors);

// The exit code of one drive's run: 1 when the drive is at fault (a test failed, the tray did not
// move), 2 when nothing could be tested, 130 when interrupted.
int ExitCodeOf(SelfTestRun::Outcome outcome, const SelfTestRun& run);

}  // namespace zelta::cli
