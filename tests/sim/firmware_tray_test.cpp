// Readiness and the tray over time: power-on, loading and ejecting, an empty drive, a jammed tray.

#include <gtest/gtest.h>

#include "sim/drive_probe.h"

namespace zelta::testing {
namespace {

using Sense = std::array<int, 3>;
// Follows a drive's answers to TEST UNIT READY while it powers on, loads, ejects or meets a jam.
// An answer is a sense triple of key, code and qualifier, with all zeros for good. A unit
// attention is reported once and then gone, so each poll can change what the next one returns and
// the calls must keep their order. The configuration sets the starting state, and the time
// commands take is read from their answers.
constexpr Sense kGood{0, 0, 0};
constexpr Sense kBecomingReady{2, 0x04, 0x01};

// Collapses repeated answers: the sequence of distinct states the drive went through.
std::vector<Sense> States(const std::vector<Sense>& seen) {
  std::vector<Sense> states;
  for (const Sense& s : seen) {
    // Only neighbours are merged, so a state that comes back later is listed again: A A B A gives
    // A B A.
    if (states.empty() || states.back() != s) states.push_back(s);
  }
  return states;
}

TEST(Readiness, PowerOnReportsOneUnitAttentionThenBecomesReady) {
  DriveProbe probe(ModelConfig("kd4411r"), 1.0, DriveProbe::PowerOnAttention::Pending);
  const auto seen = probe.PollUntilReady();
  // The attention comes first: it is reported before anything the command itself would meet.
  EXPECT_EQ(States(seen), (std::vector<Sense>{{6, 0x29, 0}, kBecomingReady, kGood}));
  EXPECT_LT(probe.now, 1.0 + 0.5 + 0.5);  // the power-on delay is short
  EXPECT_EQ(probe.TestUnitReady().Sense(), kGood);
}

TEST(Readiness, LoadingADiscTakesTimeThenSpinsUp) {
  sim::FirmwareConfig config = ModelConfig("kd4411r");
  config.trayOpen = true;
  config.powerOnSeconds = 0;
  DriveProbe probe(config, 0.0, DriveProbe::PowerOnAttention::Pending);
  EXPECT_EQ(probe.TestUnitReady().Sense(), (Sense{6, 0x29, 0}));  // power-on, tray open
  EXPECT_EQ(probe.TestUnitReady().Sense(), (Sense{2, 0x3A, 0x02}));

  const Outcome load = probe.Load();
  ASSERT_TRUE(load.Good());
  EXPECT_GE(load.answer.seconds, 1.0);  // the tray moves before the command completes
  EXPECT_FALSE(probe.Drive().TrayOpen());
  const auto seen = probe.PollUntilReady();
  EXPECT_EQ(States(seen), (std::vector<Sense>{kBecomingReady, {6, 0x28, 0}, kGood}));
  EXPECT_GT(seen.size(), 3u);  // becoming ready lasts several polls

  const Outcome again = probe.Load();  // already closed: nothing moves, no new attention
  EXPECT_TRUE(again.Good());
  EXPECT_LT(again.answer.seconds, 0.1);
  EXPECT_EQ(probe.TestUnitReady().Sense(), kGood);
}

TEST(Readiness, EjectAndEmptyDrive) {
  sim::FirmwareConfig config = ModelConfig("kd4411r");
  config.medium = false;
  config.powerOnSeconds = 0;
  DriveProbe probe(config, 0.0, DriveProbe::PowerOnAttention::Pending);
  EXPECT_EQ(probe.TestUnitReady().Sense(), (Sense{6, 0x29, 0}));
  EXPECT_EQ(probe.TestUnitReady().Sense(), (Sense{2, 0x3A, 0x01}));

  const Outcome eject = probe.Eject();
  ASSERT_TRUE(eject.Good());
  EXPECT_GE(eject.answer.seconds, 1.0);
  EXPECT_TRUE(probe.Drive().TrayOpen());
  EXPECT_EQ(probe.TestUnitReady().Sense(), (Sense{2, 0x3A, 0x02}));

  ASSERT_TRUE(probe.Load().Good());  // closing on no disc: no spin-up, no attention
  EXPECT_EQ(probe.TestUnitReady().Sense(), (Sense{2, 0x3A, 0x01}));
}

TEST(Readiness, JammedTrayFailsToMove) {
  for (const bool ejectJam : {true, false}) {
    sim::FirmwareConfig config = ModelConfig("kd4411r");
    config.ejectJammed = ejectJam;
    config.loadJammed = !ejectJam;
    // The tray starts where the jammed direction has a way to go: closed for an eject jam, open
    // for a load jam.
    config.trayOpen = !ejectJam;
    DriveProbe probe(config);
    const Outcome move = ejectJam ? probe.Eject() : probe.Load();
    // Key 4 marks a hardware error: the drive tried to move the tray, which is why the command
    // also takes over a second.
    EXPECT_EQ(move.Sense(), (Sense{4, 0x53, 0})) << ejectJam;
    EXPECT_GT(move.answer.seconds, 1.0);
    // A failed move leaves the tray where it started.
    EXPECT_EQ(probe.Drive().TrayOpen(), !ejectJam);
    // The other direction still works.
    EXPECT_TRUE((ejectJam ? probe.Load() : probe.Eject()).Good());
  }
}

TEST(Readiness, PreventedRemovalRefusesEject) {
  DriveProbe probe(ModelConfig("cdrom"));
  // PREVENT ALLOW MEDIUM REMOVAL: bit 0 of byte 4 locks the tray, and the same command with 0
  // unlocks it.
  ASSERT_TRUE(probe.Send({0x1E, 0, 0, 0, 0x01}, sim::Direction::None, 0).Good());
  // A locked tray is an illegal request (key 5) with qualifier 02, unlike the key 4 of a jam.
  EXPECT_EQ(probe.Eject().Sense(), (Sense{5, 0x53, 0x02}));
  EXPECT_FALSE(probe.Drive().TrayOpen());
  ASSERT_TRUE(probe.Send({0x1E, 0, 0, 0, 0x00}, sim::Direction::None, 0).Good());
  EXPECT_TRUE(probe.Eject().Good());
}

TEST(Readiness, RequestSenseReportsTheLastCheckOnce) {
  sim::FirmwareConfig config = ModelConfig("cdrom");
  config.medium = false;
  config.powerOnSeconds = 0;
  DriveProbe probe(config, 0.0, DriveProbe::PowerOnAttention::Pending);
  probe.TestUnitReady();  // power-on attention
  probe.TestUnitReady();  // no medium
  const Outcome sense = probe.Send({0x03, 0, 0, 0, 18}, sim::Direction::In, 18);
  ASSERT_TRUE(sense.Good());
  ASSERT_EQ(sense.data.size(), 18u);
  EXPECT_EQ(sense.data[0], 0x70);
  EXPECT_EQ(sense.data[2], 0x02);
  EXPECT_EQ(sense.data[12], 0x3A);
  EXPECT_EQ(probe.Send({0x03, 0, 0, 0, 18}, sim::Direction::In, 18).data[2], 0x00);
}

}  // namespace
}  // namespace zelta::testing
