// The vendor self-test exchange 0xE6: request, duration, result, and the refusals around it.

#include <gtest/gtest.h>

#include "sim/drive_probe.h"

namespace zelta::testing {
namespace {

using Sense = std::array<int, 3>;
// Sense key, ASC and ASCQ: 0x26 blames the parameter list sent as data, while 0x24 in the tests
// below blames a field of the command itself.
constexpr Sense kInvalidParameter{5, 0x26, 0};

TEST(SelfTest, EveryOfferedTestPassesAndTakesItsTime) {
  sim::FirmwareConfig config = ModelConfig("kd4411r");
  // A different duration per test shows that each request takes its own test's time: test 4 must
  // take 3.0 + 4 = 7 seconds, spent in the request and not in reading the result.
  config.testSeconds = {3, 4, 5, 6, 7, 8, 9};
  DriveProbe probe(config);
  for (int test = 0; test < 7; ++test) {
    const Outcome request = probe.RequestTest(test);
    ASSERT_TRUE(request.Good()) << test;
    EXPECT_EQ(request.answer.transferred, 12u);
    EXPECT_DOUBLE_EQ(request.answer.seconds, 3.0 + test);
    const Outcome result = probe.ReadResult();
    ASSERT_TRUE(result.Good());
    // Bytes 0 and 1 hold the count of the 10 bytes that follow. The flags start at byte 4 in test
    // order, so a pass of test 3 sets byte 7 and leaves the rest zero.
    std::vector<std::uint8_t> expected{0x00, 0x0A, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    expected[static_cast<std::size_t>(4 + test)] = 1;
    EXPECT_EQ(result.data, expected) << test;
  }
  EXPECT_EQ(probe.Drive().SelfTestRuns(), (std::array<int, 7>{1, 1, 1, 1, 1, 1, 1}));
}

TEST(SelfTest, FailingTestReportsZeroAndOthersStillPass) {
  sim::FirmwareConfig config = ModelConfig("kd4411r");
  config.failing[3] = true;
  DriveProbe probe(config);
  // Failing, passing, then failing again shows that each result belongs to the latest request and
  // that one test's failure does not stick to another.
  EXPECT_EQ(probe.RunTest(3), 0);
  EXPECT_EQ(probe.RunTest(2), 1);
  EXPECT_EQ(probe.RunTest(3), 0);
}

TEST(SelfTest, ResultWithoutRequestIsASequenceError) {
  DriveProbe probe(ModelConfig("kd4411r"));
  const Outcome early = probe.ReadResult();
  EXPECT_EQ(early.Sense(), (Sense{5, 0x2C, 0}));
  EXPECT_TRUE(early.data.empty());

  ASSERT_EQ(probe.RunTest(1), 1);
  EXPECT_TRUE(probe.ReadResult().Good());  // the result stays readable until the next request

  // A refused request discards the previous result.
  EXPECT_EQ(probe.RequestPacket({0x00, 0x0A, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}).Sense(),
            kInvalidParameter);
  // Test 1 had passed and its result was readable just above, so this sense can only come from the
  // refused request.
  EXPECT_EQ(probe.ReadResult().Sense(), (Sense{5, 0x2C, 0}));
}

TEST(SelfTest, MalformedRequestsAreInvalidParameters) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> packet;
    // Length announced in the command, kept apart from the packet so the two can disagree: "short
    // data" announces 12 bytes but supplies 8.
    std::uint8_t parameterLength;
  };
  const Case cases[] = {
      {"no flag", {0x00, 0x0A, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 12},
      {"two flags", {0x00, 0x0A, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0}, 12},
      {"test 7", {0x00, 0x0A, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 12},
      {"flag 2", {0x00, 0x0A, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0}, 12},
      {"wrong count", {0x00, 0x0B, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}, 12},
      {"reserved byte", {0x00, 0x0A, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0}, 12},
      {"length 10", {0x00, 0x0A, 0, 0, 1, 0, 0, 0, 0, 0}, 10},
      {"length 0", {}, 0},
      {"short data", {0x00, 0x0A, 0, 0, 1, 0, 0, 0}, 12},
  };
  for (const Case& c : cases) {
    // A new drive per case keeps the run counters at zero, so the check below proves that this
    // very request started no test.
    DriveProbe probe(ModelConfig("kd4411r"));
    EXPECT_EQ(probe.RequestPacket(c.packet, c.parameterLength).Sense(), kInvalidParameter)
        << c.what;
    EXPECT_EQ(probe.Drive().SelfTestRuns(), (std::array<int, 7>{})) << c.what;
  }
}

TEST(SelfTest, TestsNotOfferedAndUnknownSubCommandsAreRefused) {
  sim::FirmwareConfig config = ModelConfig("kd4411r");
  config.offered = {true, true, true, true, true, false, true};
  DriveProbe probe(config);
  EXPECT_EQ(probe.RequestTest(5).Sense(), kInvalidParameter);
  EXPECT_EQ(probe.RunTest(4), 1);
  EXPECT_EQ(probe.Send({0xE6, 0x01}, sim::Direction::None, 0).Sense(), (Sense{5, 0x24, 0}));
}

TEST(SelfTest, TrayTestsMoveTheTray) {
  // Whether the disc that Tray In brings back counts as a medium change is the firmware's choice.
  for (const bool attention : {false, true}) {
    sim::FirmwareConfig config = ModelConfig("kd4411r");
    config.selfTestAttention = attention;
    DriveProbe probe(config);
    // Uses up the start-up conditions first, so that the senses checked later come from the tray
    // movement alone.
    probe.PollUntilReady();
    ASSERT_FALSE(probe.Drive().TrayOpen());
    EXPECT_EQ(probe.RunTest(5), 1);  // Tray Out
    EXPECT_TRUE(probe.Drive().TrayOpen());
    EXPECT_EQ(probe.RunTest(0), 1);  // Laser: leaves the tray alone
    EXPECT_TRUE(probe.Drive().TrayOpen());
    EXPECT_EQ(probe.RunTest(4), 1);  // Tray In
    EXPECT_FALSE(probe.Drive().TrayOpen());
    // The disc came back in: the drive spins it up, and tells the new medium by its event.
    EXPECT_EQ(probe.TestUnitReady().Sense(), (Sense{2, 0x04, 0x01}));
    EXPECT_EQ(probe.MediaStatus().data[4], 2);
    const auto seen = probe.PollUntilReady();
    const Sense beforeReady = attention ? Sense{6, 0x28, 0} : Sense{2, 0x04, 0x01};
    // The last entry is the answer that ended the polling, so the one before it tells the cases
    // apart: a unit attention once the disc is ready, or still "becoming ready".
    EXPECT_EQ(seen[seen.size() - 2], beforeReady) << attention;
  }
}

TEST(SelfTest, JammedTrayFailsTheTrayTests) {
  sim::FirmwareConfig config = ModelConfig("kd4411r");
  config.ejectJammed = true;
  DriveProbe probe(config);
  EXPECT_EQ(probe.RunTest(5), 0);
  EXPECT_FALSE(probe.Drive().TrayOpen());
  // The tray never left, so Tray In finds it already closed and passes.
  EXPECT_EQ(probe.RunTest(4), 1);

  config.ejectJammed = false;
  config.loadJammed = true;
  // Starts open because Tray In can only fail on a jam if there is a tray to pull in.
  config.trayOpen = true;
  DriveProbe stuck(config);
  EXPECT_EQ(stuck.RunTest(4), 0);
  EXPECT_TRUE(stuck.Drive().TrayOpen());
}

}  // namespace
}  // namespace zelta::testing
