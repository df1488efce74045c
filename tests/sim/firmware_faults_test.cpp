// Faults injected per command: which occurrence, and what goes wrong.

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "sim/drive_probe.h"

namespace zelta::testing {
namespace {

using Sense = std::array<int, 3>;

// Spoils a command with the given sense key, ASC and ASCQ. Occurrences count from 1, and 0 stands
// for every one.
sim::Fault SenseFault(std::uint8_t opcode, std::uint32_t occurrence, Sense sense) {
  sim::Fault fault;
  fault.opcode = opcode;
  fault.occurrence = occurrence;
  fault.action = sim::FaultAction::Sense;
  fault.senseKey = static_cast<std::uint8_t>(sense[0]);
  fault.asc = static_cast<std::uint8_t>(sense[1]);
  fault.ascq = static_cast<std::uint8_t>(sense[2]);
  return fault;
}

// For faults that need no sense data. By default each occurrence of the opcode is hit.
sim::Fault ActionFault(std::uint8_t opcode, sim::FaultAction action, std::uint32_t occurrence = 0) {
  sim::Fault fault;
  fault.opcode = opcode;
  fault.action = action;
  fault.occurrence = occurrence;
  return fault;
}

TEST(Faults, NthOccurrenceOnlyAndEveryOccurrence) {
  sim::FirmwareConfig config = ModelConfig("kd4411r");
  // The third INQUIRY alone fails, and the two after it succeed again, so the fault doesn't stick.
  config.faults.push_back(SenseFault(0x12, 3, {4, 0x44, 0}));
  config.faults.push_back(SenseFault(0x4A, 0, {2, 0x04, 0x01}));
  DriveProbe probe(config);
  std::vector<bool> good;
  for (int i = 0; i < 5; ++i) good.push_back(probe.Inquiry().Good());
  EXPECT_EQ(good, (std::vector<bool>{true, true, false, true, true}));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(probe.MediaStatus().Sense(), (Sense{2, 0x04, 0x01}));
  EXPECT_TRUE(probe.TestUnitReady().answer.carriedOut);  // other commands are untouched
}

TEST(Faults, SpoiltCommandDoesNothing) {
  sim::FirmwareConfig config = ModelConfig("kd4411r");
  // Each fault names a different occurrence of the same opcode. The second and third are reached
  // only because a spoilt command still counts as an occurrence.
  config.faults.push_back(SenseFault(0x1B, 1, {4, 0x53, 0}));
  config.faults.push_back(ActionFault(0x1B, sim::FaultAction::Transport, 2));
  config.faults.push_back(ActionFault(0x1B, sim::FaultAction::Timeout, 3));
  DriveProbe probe(config);

  EXPECT_EQ(probe.Eject().Sense(), (Sense{4, 0x53, 0}));
  const Outcome lost = probe.Eject();
  EXPECT_FALSE(lost.answer.carriedOut);
  const Outcome hung = probe.Eject();
  EXPECT_TRUE(hung.answer.hang);
  // Three ejects have been sent by now and none may have moved the tray. The fourth matches no
  // fault and opens it, which also shows that the drive still works after a hang.
  EXPECT_FALSE(probe.Drive().TrayOpen());
  EXPECT_TRUE(probe.Eject().Good());
  EXPECT_TRUE(probe.Drive().TrayOpen());
}

TEST(Faults, SubCommandNarrowsTheVendorCommand) {
  sim::FirmwareConfig config = ModelConfig("kd4411r");
  sim::Fault fault = SenseFault(0xE6, 0, {4, 0x40, 0x81});
  // Both self-test commands share opcode 0xE6 and differ in the second CDB byte. With 0x03 only
  // reading the result fails, while the request, 0x02, goes through.
  fault.sub = 0x03;
  config.faults.push_back(fault);
  DriveProbe probe(config);
  EXPECT_TRUE(probe.RequestTest(0).Good());
  EXPECT_EQ(probe.ReadResult().Sense(), (Sense{4, 0x40, 0x81}));
  // The run was counted although its result could not be read.
  EXPECT_EQ(probe.Drive().SelfTestRuns()[0], 1);
}

TEST(Faults, LyingAnswersInflateLengthsButSendOnlyTheAllocation) {
  // One lie per row: which command to spoil, which field to falsify, how to send the command, and
  // where the false value must appear in the answer.
  struct Case {
    const char* what;
    std::uint8_t opcode;
    std::optional<std::uint8_t> sub;
    sim::LieField field;
    // Left empty, the drive picks the false value: 0xFF or 0xFFFF in the one- and two-byte fields,
    // but 0x0000FFFF in the four-byte length of GET CONFIGURATION.
    std::optional<std::uint32_t> value;
    std::function<Outcome(DriveProbe&)> send;
    // Offset into the received data. For the descriptor it is 11: 8 bytes of header, then byte 3
    // of the first descriptor, which holds its length.
    std::size_t at;
    std::vector<std::uint8_t> expected;
    // The number of bytes really sent, or 0 to leave it unchecked. The descriptor row claims 0xF0
    // = 240 further bytes, yet only 8 + 4 + 12 = 24 arrive.
    std::size_t length;
  };
  const Case cases[] = {
      {"inquiry",
       0x12,
       {},
       sim::LieField::Length,
       {},
       [](DriveProbe& p) { return p.Inquiry(); },
       4,
       {0xFF},
       96},
      {"mode sense",
       0x5A,
       {},
       sim::LieField::Length,
       {},
       [](DriveProbe& p) { return p.ModeSense(); },
       0,
       {0xFF, 0xFF},
       42},
      {"configuration",
       0x46,
       {},
       sim::LieField::Length,
       {},
       [](DriveProbe& p) { return p.GetConfiguration(0, 0, 4096); },
       0,
       {0, 0, 0xFF, 0xFF},
       0},
      {"configuration value",
       0x46,
       {},
       sim::LieField::Length,
       0x12345678u,
       [](DriveProbe& p) { return p.GetConfiguration(0, 0, 4096); },
       0,
       {0x12, 0x34, 0x56, 0x78},
       0},
      {"descriptor",
       0x46,
       {},
       sim::LieField::Descriptor,
       0xF0u,
       [](DriveProbe& p) { return p.GetConfiguration(2, 0, 248); },
       11,
       {0xF0},
       24},
      {"media status",
       0x4A,
       {},
       sim::LieField::Length,
       {},
       [](DriveProbe& p) { return p.MediaStatus(); },
       0,
       {0xFF, 0xFF},
       8},
      {"self-test result",
       0xE6,
       0x03,
       sim::LieField::Length,
       {},
       [](DriveProbe& p) {
         // This uses sub-command 0x02, which the row's 0x03 doesn't match, so only the answer that
         // follows is falsified.
         p.RequestTest(2);
         return p.ReadResult();
       },
       0,
       {0xFF, 0xFF},
       12},
  };
  for (const Case& c : cases) {
    sim::FirmwareConfig config = ModelConfig("kd4411r");
    sim::Fault fault = ActionFault(c.opcode, sim::FaultAction::Lie);
    fault.sub = c.sub;
    fault.lieField = c.field;
    // An empty value is passed on as such and leaves the choice to the drive.
    fault.lieValue = c.value;
    config.faults.push_back(fault);
    DriveProbe probe(config);
    const Outcome outcome = c.send(probe);
    // A lie isn't an error: the command must still report success, so the host has only the data
    // to go by.
    ASSERT_TRUE(outcome.Good()) << c.what;
    // Enough bytes must have arrived before the range below is cut out, or its iterators would run
    // past the end.
    ASSERT_GE(outcome.data.size(), c.at + c.expected.size()) << c.what;
    EXPECT_EQ(std::vector<std::uint8_t>(
                  outcome.data.begin() + static_cast<long>(c.at),
                  outcome.data.begin() + static_cast<long>(c.at + c.expected.size())),
              c.expected)
        << c.what;
    if (c.length != 0) {
      EXPECT_EQ(outcome.data.size(), c.length) << c.what;
    }
    // The inflated length must not tempt the drive into writing more than the host allowed.
    EXPECT_TRUE(outcome.guardIntact) << c.what;
  }
}

// LieFieldBits gives a field's width in bits, and 0 where the command has no such field.
TEST(Faults, LieFieldsExistOnlyWhereCommandsCarryThem) {
  EXPECT_EQ(sim::LieFieldBits(0x46, {}, sim::LieField::Length), 32);
  EXPECT_EQ(sim::LieFieldBits(0x46, {}, sim::LieField::Descriptor), 8);
  EXPECT_EQ(sim::LieFieldBits(0x12, {}, sim::LieField::Descriptor), 0);
  EXPECT_EQ(sim::LieFieldBits(0x00, {}, sim::LieField::Length), 0);
  EXPECT_EQ(sim::LieFieldBits(0x1B, {}, sim::LieField::Length), 0);
  // Sub-command 0x02 sends data to the drive, so there is no answer whose length could be false.
  EXPECT_EQ(sim::LieFieldBits(0xE6, 0x02, sim::LieField::Length), 0);
  // Without a sub-command the opcode alone doesn't tell which self-test command is meant, so no
  // field is offered.
  EXPECT_EQ(sim::LieFieldBits(0xE6, {}, sim::LieField::Length), 0);
}

}  // namespace
}  // namespace zelta::testing
