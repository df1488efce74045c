// The bench's rules for several drives: where each drive's log record goes, and the exit code of
// several runs.

#include <gtest/gtest.h>

#include "app/bench/exit_codes.h"
#include "app/bench/log_path.h"

namespace zelta {
namespace {

TEST(LogPathForDrive, PlaceholderOrIndexBeforeTheExtension) {
  struct Case {
    const char* pattern;
    int index;
    const char* path;
  };
  const Case cases[] = {
      {"/logs/bench-{drive}.log", 3, "/logs/bench-3.log"},
      {"/logs/{drive}/{drive}.log", 12, "/logs/12/12.log"},
      {"/logs/zelta.log", 2, "/logs/zelta-drive2.log"},
      {"/logs/zelta.old.log", 2, "/logs/zelta.old-drive2.log"},
      {"/logs.d/zelta", 0, "/logs.d/zelta-drive0"},
      {"/logs/.zelta", 1, "/logs/.zelta-drive1"},
      {"C:\\logs.d\\zelta.log", 5, "C:\\logs.d\\zelta-drive5.log"},
      {"C:\\logs.d\\zelta", 5, "C:\\logs.d\\zelta-drive5"},
      {"", 1, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(LogPathForDrive(c.pattern, c.index), c.path) << c.pattern;
}

TEST(WorstExitCode, InterruptedThenDriveAtFaultThenNotMade) {
  EXPECT_EQ(WorstExitCode(kExitPassed, kExitTestFailed), kExitTestFailed);
  // A drive at fault is said even beside a drive that could not be tested.
  EXPECT_EQ(WorstExitCode(kExitNotMade, kExitTestFailed), kExitTestFailed);
  EXPECT_EQ(WorstExitCode(kExitTestFailed, kExitNotMade), kExitTestFailed);
  EXPECT_EQ(WorstExitCode(kExitPassed, kExitNotMade), kExitNotMade);
  EXPECT_EQ(WorstExitCode(kExitPassed, kExitPassed), kExitPassed);
  EXPECT_EQ(WorstExitCode(kExitInterrupted, kExitNotMade), kExitInterrupted);
  EXPECT_EQ(WorstExitCode(kExitNotMade, kExitInterrupted), kExitInterrupted);
  // A lost record after a drive at fault, before a drive not tested.
  EXPECT_EQ(WorstExitCode(kExitNotRecorded, kExitTestFailed), kExitTestFailed);
  EXPECT_EQ(WorstExitCode(kExitNotMade, kExitNotRecorded), kExitNotRecorded);
  EXPECT_EQ(WorstExitCode(kExitNotRecorded, kExitInterrupted), kExitInterrupted);
  // A drive that stopped answering is at fault; one taken out was not tested.
  EXPECT_EQ(DriveRunExitCode(kExitInterrupted, false, true), kExitDriveFault);
  EXPECT_EQ(DriveRunExitCode(kExitInterrupted, true, false), kExitNotMade);
}

}  // namespace
}  // namespace zelta
