#pragma once
// What a run tells its caller: the names of its outcomes and the stored log path; shared by a run
// of one drive and runs of several.

#include <string>

#include "app/self_test_run.h"

namespace zelta::cli {

// The path the window would log to: LOG_PATH without its surrounding blanks; empty when unset.
std::string StoredLogPath();

const char* OutcomeName(SelfTestRun::Outcome outcome);

}  // namespace zelta::cli
