// Where each drive's log record goes when several drives are tested, and the exit code of several
// runs.

#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>
#include <string>

#include "views/cli/exit_codes.h"
#include "views/cli/several_runs.h"

namespace zelta::cli {
namespace {

// Without a placeholder, "-drive" and the index go before the last dot of the file name, so
// "zelta.old.log" with index 2 gives "zelta.old-drive2.log". A dot in a folder name or at the
// start of the file name begins no extension, backslashes separate folders too, and an empty
// pattern stays empty.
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
  // An interruption outranks a drive that could not be tested, whichever argument holds it, so the
  // order in which runs are combined does not matter here.
  EXPECT_EQ(WorstExitCode(kExitInterrupted, kExitNotMade), kExitInterrupted);
  EXPECT_EQ(WorstExitCode(kExitNotMade, kExitInterrupted), kExitInterrupted);
}

TEST(GuardedDriveTest, AnExceptionEndsThatDrivesRunAloneAndIsNamed) {
  std::FILE* errors = std::tmpfile();
  ASSERT_NE(errors, nullptr);
  // Starts true so that the check after the first call proves a normal return clears it.
  bool failed = true;
  EXPECT_EQ(GuardedDriveTest(
                "1-0-0-0 E:", errors, [] { return kExitTestFailed; }, &failed),
            kExitTestFailed);
  EXPECT_FALSE(failed);
  // The lambda needs its explicit int return type: a body that only throws would be deduced as
  // void. The escape byte in the message must come out as "?".
  EXPECT_EQ(GuardedDriveTest(
                "1-0-1-0 F:", errors,
                []() -> int { throw std::runtime_error("out of\x1b memory"); }, &failed),
            kExitNotMade);
  EXPECT_TRUE(failed);
  // An int is no std::exception and carries no message, hence "an unknown error" in the text
  // below.
  EXPECT_EQ(GuardedDriveTest(
                "1-0-2-0 G:", errors, []() -> int { throw 7; }, &failed),
            kExitNotMade);

  // A stream just written to must be repositioned before it is read.
  std::rewind(errors);
  std::string text(256, '\0');
  text.resize(std::fread(text.data(), 1, text.size(), errors));
  std::fclose(errors);
  EXPECT_EQ(text,
            "1-0-1-0 F: the test of this drive failed: out of? memory\n"
            "1-0-2-0 G: the test of this drive failed: an unknown error\n");
}

}  // namespace
}  // namespace zelta::cli
