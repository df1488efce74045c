// A drive's test among several that throws ends that drive's run alone.

#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>
#include <string>

#include "app/bench/exit_codes.h"
#include "views/cli/several_runs.h"

namespace zelta::cli {
namespace {

// Puts a normal return, a std::exception and a thrown int through GuardedDriveTest with one shared
// stream and flag: the return passes its code on and clears the flag, while each throw gives
// kExitNotMade, sets the flag and writes a line under that drive's label.
TEST(GuardedDriveTest, AnExceptionEndsThatDrivesRunAloneAndIsNamed) {
  std::FILE* errors = std::tmpfile();
  ASSERT_NE(errors, nullptr);
  bool failed = true;
  EXPECT_EQ(GuardedDriveTest(
                "1-0-0-0 E:", errors, [] { return kExitTestFailed; }, &failed),
            kExitTestFailed);
  EXPECT_FALSE(failed);
  EXPECT_EQ(GuardedDriveTest(
                "1-0-1-0 F:", errors,
                []() -> int { throw std::runtime_error("out of\x1b memory"); }, &failed),
            kExitNotMade);
  EXPECT_TRUE(failed);
  EXPECT_EQ(GuardedDriveTest(
                "1-0-2-0 G:", errors, []() -> int { throw 7; }, &failed),
            kExitNotMade);

  std::rewind(errors);
  std::string text(256, '\0');
  text.resize(std::fread(text.data(), 1, text.size(), errors));
  std::fclose(errors);
  // The normal run adds no line, and the escape byte \x1b comes out as a question mark.
  EXPECT_EQ(text,
            "1-0-1-0 F: the test of this drive failed: out of? memory\n"
            "1-0-2-0 G: the test of this drive failed: an unknown error\n");
}

}  // namespace
}  // namespace zelta::cli
