#include "app/session_opener.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/startup.h"
#include "drive/command_trace.h"
#include "platform/platform.h"
#include "temp_dir.h"

namespace zelta::testing {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;

// Sets ZELTA_VIRTUAL_CLOCK for one test (unset for null).
class ClockVariable {
 public:
  explicit ClockVariable(const char* value) {
    if (const char* old = std::getenv(kVirtualClockVariable); old != nullptr) saved_ = old;
    if (value != nullptr) {
      setenv(kVirtualClockVariable, value, 1);
    } else {
      unsetenv(kVirtualClockVariable);
    }
  }
  ~ClockVariable() {
    if (saved_.empty()) {
      unsetenv(kVirtualClockVariable);
    } else {
      setenv(kVirtualClockVariable, saved_.c_str(), 1);
    }
  }

 private:
  std::string saved_;
};

SessionOptions Simulated(const std::string& scenario) {
  SessionOptions options;
  options.simulate = true;
  options.scenario = scenario;
  return options;
}

// Every front end opens its simulated PC here, so every one honours the clock variable the same
// way: only "1" puts a scenario on the real clock onto the virtual one.
TEST(SessionOpenerTest, TheClockVariableDecidesTheSimulatedClock) {
  struct Case {
    const char* value;
    bool virtualClock;
  };
  for (const Case c : {Case{"1", true}, Case{"0", false}, Case{"", false}, Case{nullptr, false}}) {
    ClockVariable variable(c.value);
    Platform* const before = &Os();
    {
      SessionOpener opener;
      ASSERT_EQ(opener.Open(Simulated("default")), SessionOpener::Failure::None);
      EXPECT_NE(&Os(), before);
      EXPECT_EQ(Os().ClockIsVirtual(), c.virtualClock) << (c.value ? c.value : "unset");
      EXPECT_EQ(opener.Trace(), nullptr);
    }
    EXPECT_EQ(&Os(), before);
  }
}

TEST(SessionOpenerTest, FailuresSayWhatWentWrongAndLeaveTheMachineAlone) {
  TempDir dir;
  Platform* const before = &Os();
  {
    SessionOpener opener;
    EXPECT_EQ(opener.Open(Simulated(dir.File("missing.json"))), SessionOpener::Failure::Scenario);
    EXPECT_THAT(opener.Error(), HasSubstr("missing.json"));
    EXPECT_EQ(&Os(), before);
  }
  {
    SessionOpener opener;
    SessionOptions options = Simulated("default");
    options.tracePath = dir.File("no-such-folder/trace.txt");
    EXPECT_EQ(opener.Open(options), SessionOpener::Failure::Trace);
    EXPECT_EQ(opener.Error(), "cannot write the trace file " + options.tracePath);
    EXPECT_FALSE(opener.ErrorReason().empty());
    EXPECT_EQ(opener.Trace(), nullptr);
  }
  EXPECT_EQ(&Os(), before);
}

// The discovery callback carries its own context, and the trace sees discovery from its first
// command.
TEST(SessionOpenerTest, DriveSessionReportsEachDriveToItsCallbackUnderTheTrace) {
  ClockVariable variable("1");
  TempDir dir;
  SessionOptions options = Simulated("two-supported");
  options.tracePath = dir.File("trace.txt");
  std::vector<std::string> found;
  {
    SessionOpener opener;
    ASSERT_EQ(opener.Open(options), SessionOpener::Failure::None);
    ASSERT_NE(opener.Trace(), nullptr);
    const auto device = OpenDriveSession(
        [&found](const char* identification) { found.emplace_back(identification); },
        opener.Trace());
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(static_cast<std::size_t>(device->GetDriveCount()), found.size());
  }
  EXPECT_THAT(found, Contains(std::string(kSupportedIdentification)));
  // At least the INQUIRY each drive answered, sent before the session existed.
  const std::string trace = ReadAll(options.tracePath);
  EXPECT_GE(static_cast<std::size_t>(std::count(trace.begin(), trace.end(), '\n')), found.size());
  EXPECT_THAT(trace, HasSubstr(" VIA "));
}

}  // namespace
}  // namespace zelta::testing
