// Unit attention: which commands report a pending one (and then do nothing else), which pass it by,
// when a loaded disc raises one, and the firmware that reported it to TEST UNIT READY alone.

#include <gtest/gtest.h>

#include "sim/drive_probe.h"

namespace zelta::testing {
namespace {

using Sense = std::array<int, 3>;
// Each triple is sense key, additional code and qualifier; key 6 is unit attention.
constexpr Sense kPowerOn{6, 0x29, 0};
constexpr Sense kMediumChanged{6, 0x28, 0};
constexpr Sense kGood{0, 0, 0};

// With no power-on delay the disc is ready from the first command. The 2 seconds of spin-up matter
// only once a test loads a disc, and the waits of 3 and 5 seconds below are chosen to outlast
// them.
sim::FirmwareConfig ReadyKaldor() {
  sim::FirmwareConfig config = ModelConfig("kd4411r");
  config.powerOnSeconds = 0;
  config.spinUpSeconds = 2;
  return config;
}

TEST(UnitAttention, TheFirstCommandThatMayReportItDoesAndDoesNothingElse) {
  struct Case {
    const char* what;
    std::function<Outcome(DriveProbe&)> send;
    bool reports;
  };
  const Case cases[] = {
      {"INQUIRY", [](DriveProbe& p) { return p.Inquiry(); }, false},
      {"GET CONFIGURATION", [](DriveProbe& p) { return p.GetConfiguration(0, 0, 4096); }, false},
      {"GET EVENT STATUS", [](DriveProbe& p) { return p.MediaStatus(); }, false},
      {"REPORT LUNS (not an ATAPI command)",
       [](DriveProbe& p) {
         return p.Send({0xA0, 0, 0, 0, 0, 0, 0, 0, 0, 16}, sim::Direction::In, 16);
       },
       false},
      {"TEST UNIT READY", [](DriveProbe& p) { return p.TestUnitReady(); }, true},
      {"MODE SENSE", [](DriveProbe& p) { return p.ModeSense(); }, true},
      {"START STOP UNIT", [](DriveProbe& p) { return p.Eject(); }, true},
      {"PREVENT ALLOW",
       [](DriveProbe& p) {
         return p.Send({0x1E, 0, 0, 0, 1}, sim::Direction::None, 0);
       },
       true},
      {"READ(10)",
       [](DriveProbe& p) {
         return p.Send({0x28, 0, 0, 0, 0, 0, 0, 0, 1}, sim::Direction::In, 2048);
       },
       true},
      {"self-test request", [](DriveProbe& p) { return p.RequestTest(0); }, true},
      {"self-test result", [](DriveProbe& p) { return p.ReadResult(); }, true},
      {"an unknown command", [](DriveProbe& p) { return p.Send({0xFF}, sim::Direction::None, 0); },
       true},
  };
  for (const Case& c : cases) {
    // A fresh drive for each case, with the attention left pending; the default would use it up in
    // the constructor's TEST UNIT READY.
    DriveProbe probe(ReadyKaldor(), 0.0, DriveProbe::PowerOnAttention::Pending);
    const Outcome first = c.send(probe);
    if (c.reports) {
      EXPECT_EQ(first.Sense(), kPowerOn) << c.what;
      EXPECT_TRUE(first.data.empty()) << c.what;
      // These two checks show that the command had no effect: the eject case would have opened the
      // tray, and the self-test request would have counted a run of test 0.
      EXPECT_FALSE(probe.Drive().TrayOpen()) << c.what;
      EXPECT_EQ(probe.Drive().SelfTestRuns()[0], 0) << c.what;
      EXPECT_EQ(probe.TestUnitReady().Sense(), kGood) << c.what << ": reported once";
    } else {
      // Only the sense key is compared, because a command that passes the attention by may still
      // fail for a reason of its own, as REPORT LUNS may here. The TEST UNIT READY that follows
      // shows the attention was not used up.
      EXPECT_NE(first.Sense()[0], 6) << c.what;
      EXPECT_EQ(probe.TestUnitReady().Sense(), kPowerOn) << c.what << ": still pending";
    }
  }
}

TEST(UnitAttention, RequestSenseHandsItOverAsData) {
  DriveProbe probe(ReadyKaldor(), 0.0, DriveProbe::PowerOnAttention::Pending);
  // The command itself succeeds, and the attention arrives in the 18 data bytes: key in byte 2,
  // additional code in byte 12. That counts as reporting it, so the MODE SENSE afterwards finds
  // nothing pending.
  const Outcome sense = probe.Send({0x03, 0, 0, 0, 18}, sim::Direction::In, 18);
  ASSERT_TRUE(sense.Good());
  ASSERT_EQ(sense.data.size(), 18u);
  EXPECT_EQ(sense.data[2], 0x06);
  EXPECT_EQ(sense.data[12], 0x29);
  EXPECT_EQ(probe.ModeSense().Sense(), kGood);
}

TEST(UnitAttention, ALoadedDiscRaisesOneOnceItIsReady) {
  sim::FirmwareConfig config = ReadyKaldor();
  config.trayOpen = true;
  // The constructor clears the power-on attention here, so one seen later can only come from
  // loading the disc.
  DriveProbe probe(config);
  ASSERT_TRUE(probe.Load().Good());
  // While it spins up nothing has changed yet: the self-test runs, media reads are not ready.
  EXPECT_EQ(probe.RunTest(1), 1);
  // READ CAPACITY needs the medium, so it gets "becoming ready" (2/04/01), whereas the self-test
  // just before it does not wait for the disc.
  EXPECT_EQ(probe.Send({0x25}, sim::Direction::In, 8).Sense(), (Sense{2, 0x04, 0x01}));
  probe.now += 3;
  EXPECT_EQ(probe.ModeSense().Sense(), kMediumChanged);
  EXPECT_EQ(probe.RunTest(1), 1);

  // Ejected before it was ready: no change to tell.
  ASSERT_TRUE(probe.Eject().Good());
  ASSERT_TRUE(probe.Load().Good());
  ASSERT_TRUE(probe.Eject().Good());
  // Five seconds would have been enough for the interrupted load to finish; the answer is still
  // "no medium, tray open" (2/3A/02) and not an attention.
  probe.now += 5;
  EXPECT_EQ(probe.TestUnitReady().Sense(), (Sense{2, 0x3A, 0x02}));

  // The tray button is a load like the host's.
  probe.Drive().PressTrayButton(probe.now);
  // The last eject left the tray open, so this press closes it.
  EXPECT_FALSE(probe.Drive().TrayOpen());
  probe.now += 5;
  // A self-test request is used to show that the attention from a button load also stops commands
  // that need no disc.
  EXPECT_EQ(probe.RequestTest(2).Sense(), kMediumChanged);
}

TEST(UnitAttention, TheFirmwareThatToldOnlyTestUnitReady) {
  sim::FirmwareConfig config = ReadyKaldor();
  // One second of power-on delay keeps the drive becoming ready during the first commands, so the
  // test can tell which of the two conditions TEST UNIT READY reports first.
  config.powerOnSeconds = 1;
  config.attentionReport = sim::AttentionReport::TestUnitReadyOnly;
  DriveProbe probe(config, 0.0, DriveProbe::PowerOnAttention::Pending);
  // With this setting MODE SENSE and the self-test commands go through while the attention is
  // pending, and they leave it for TEST UNIT READY.
  EXPECT_EQ(probe.ModeSense().Sense(), kGood);
  EXPECT_EQ(probe.RunTest(3), 1);
  // Becoming ready first, then the attention.
  EXPECT_EQ(probe.TestUnitReady().Sense(), (Sense{2, 0x04, 0x01}));
  probe.now += 2;
  EXPECT_EQ(probe.TestUnitReady().Sense(), kPowerOn);
  EXPECT_EQ(probe.TestUnitReady().Sense(), kGood);
  // Request sense carries the last failure only.
  EXPECT_EQ(probe.Send({0x03, 0, 0, 0, 18}, sim::Direction::In, 18).data[2], 0);
}

TEST(UnitAttention, AFaultComesBeforeItAndLeavesItPending) {
  sim::FirmwareConfig config = ReadyKaldor();
  sim::Fault fault;
  fault.opcode = 0x5A;
  // Only the first MODE SENSE (0x5A) is made to fail, with 4/44/00. The second one reaches the
  // normal path and reports the power-on attention, which shows that the injected failure did not
  // consume it.
  fault.occurrence = 1;
  fault.action = sim::FaultAction::Sense;
  fault.senseKey = 4;
  fault.asc = 0x44;
  config.faults.push_back(fault);
  DriveProbe probe(config, 0.0, DriveProbe::PowerOnAttention::Pending);
  EXPECT_EQ(probe.ModeSense().Sense(), (Sense{4, 0x44, 0}));
  EXPECT_EQ(probe.ModeSense().Sense(), kPowerOn);
}

}  // namespace
}  // namespace zelta::testing
