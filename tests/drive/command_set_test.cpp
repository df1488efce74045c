// The command builders byte for byte, the readers of the last answer, and the drive-state
// operations built on them: unit attention, the readiness wait, the empty drive, the tray.

#include <functional>
#include <string>

#include "drive_fixture.h"

namespace zelta {
namespace {

using sim::DriveAnswer;
using testing::Cdb;
using testing::DriveTest;
using Transport = DriveTest::Transport;
using Bytes = std::vector<std::uint8_t>;

// Checks the commands an AtapiDevice builds and how it reads their answers, against a scripted
// drive on a simulated PC. A test takes a session with a selected drive, queues answers with Push
// or sets a handler that computes them, calls the session, and compares the command log, the count
// of opcode 0x00 or the stored sense. Tables drive the parameterised tests, one row per named
// case. Getting a session already sends commands, so counts are taken as differences or after
// clearing the log. Time limits are measured on the PC's simulated clock.
struct BuilderCase {
  const char* name;
  std::function<bool(AtapiDevice&)> send;
  Cdb cdb;
  sim::Direction direction;
  std::uint32_t length;
};

// The width rows pass values wider than their fields. In ModeSense10(0xFF, 0xFE, 0xFF, ...) the
// second argument keeps two bits, giving 0x80, and the third keeps six, giving 0x3F, so byte 2 is
// 0xBF. A GetConfiguration length of 0x10000 leaves 0x0000 in the 16-bit field of the CDB, while
// the transfer itself is still 0x10000 bytes long. In StartStopUnit the arguments 0xFF, 0xFE and
// 0xFF make 0xF0, 0 and 1, so byte 4 is 0xF1.
const BuilderCase kBuilders[] = {
    // The commands as the program sends them.
    {"Identify",
     [](AtapiDevice& d) { return d.Inquiry(0, 0, 0, 96, 0); },
     {0x12, 0, 0, 0, 0x60},
     sim::Direction::In,
     96},
    {"ClassifyModeSense",
     [](AtapiDevice& d) { return d.ModeSense10(0, 0, 0x2A, 42, 0); },
     {0x5A, 0, 0x2A, 0, 0, 0, 0, 0, 0x2A},
     sim::Direction::In,
     42},
    {"ClassifyProfiles",
     [](AtapiDevice& d) { return d.GetConfiguration(2, 0, 248, 0); },
     {0x46, 0x02, 0, 0, 0, 0, 0, 0, 0xF8},
     sim::Direction::In,
     248},
    {"DiscoverTestItems",
     [](AtapiDevice& d) { return d.GetConfiguration(0, 0, 4096, 0); },
     {0x46, 0, 0, 0, 0, 0, 0, 0x10, 0x00},
     sim::Direction::In,
     4096},
    {"TrayState",
     [](AtapiDevice& d) { return d.IsTrayOpen(); },
     {0x4A, 0x01, 0, 0, 0x10, 0, 0, 0, 0x08},
     sim::Direction::In,
     8},
    {"LoadTray",
     [](AtapiDevice& d) { return d.LoadTray(); },
     {0x1B, 0, 0, 0, 0x03},
     sim::Direction::None,
     0},
    {"EjectTray",
     [](AtapiDevice& d) { return d.EjectTray(); },
     {0x1B, 0, 0, 0, 0x02},
     sim::Direction::None,
     0},
    {"TestUnitReady",
     [](AtapiDevice& d) { return d.TestUnitReady(); },
     {},
     sim::Direction::None,
     0},
    {"SelfTestRequest",
     [](AtapiDevice& d) { return d.SendSelfTestRequest(12); },
     {0xE6, 0x02, 0, 0, 0, 0, 0, 0, 0x0C},
     sim::Direction::Out,
     12},
    {"SelfTestResult",
     [](AtapiDevice& d) { return d.ReadSelfTestResult(); },
     {0xE6, 0x03},
     sim::Direction::In,
     12},
    // Every field keeps only the bits it has.
    {"GetConfigurationFieldWidths",
     [](AtapiDevice& d) { return d.GetConfiguration(0xFF, 0xABCD, 0x10000, 0x80); },
     {0x46, 0x03, 0xAB, 0xCD, 0, 0, 0, 0x00, 0x00, 0x80},
     sim::Direction::In,
     0x10000},
    {"EventStatusFieldWidths",
     [](AtapiDevice& d) { return d.GetEventStatusNotification(0xFE, 0x5A, 0x1234, 0xC0); },
     {0x4A, 0x00, 0, 0, 0x5A, 0, 0, 0x12, 0x34, 0xC0},
     sim::Direction::In,
     0x1234},
    {"InquiryFieldWidths",
     [](AtapiDevice& d) { return d.Inquiry(0xFF, 0xFE, 0x83, 0xFF, 0x04); },
     {0x12, 0x02, 0x83, 0, 0xFF, 0x04},
     sim::Direction::In,
     255},
    {"ModeSenseFieldWidths",
     [](AtapiDevice& d) { return d.ModeSense10(0xFF, 0xFE, 0xFF, 0x0102, 0x01); },
     {0x5A, 0x08, 0xBF, 0, 0, 0, 0, 0x01, 0x02, 0x01},
     sim::Direction::In,
     0x0102},
    {"StartStopFieldWidths",
     [](AtapiDevice& d) { return d.StartStopUnit(0xFF, 0xFF, 0xFE, 0xFF); },
     {0x1B, 0x01, 0, 0, 0xF1},
     sim::Direction::None,
     0},
};

class Builders : public DriveTest, public ::testing::WithParamInterface<BuilderCase> {};

TEST_P(Builders, SendTheirCdbDirectionAndLength) {
  const BuilderCase& c = GetParam();
  std::shared_ptr<sim::ScriptDrive> drive;
  auto session = SelectedDrive(Transport::PassThrough, &drive);
  // Discovery has sent commands while the session was made; without this the log would hold more
  // than the one entry asserted below.
  pc().ClearCommandLog();

  c.send(*session);

  const std::vector<sim::CommandLogEntry> log = pc().CommandLog();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].cdb, c.cdb);
  EXPECT_EQ(log[0].direction, c.direction);
  EXPECT_EQ(log[0].length, c.length);
  EXPECT_EQ(session->LastResult().cdb, c.cdb);
}

INSTANTIATE_TEST_SUITE_P(Table, Builders, ::testing::ValuesIn(kBuilders),
                         [](const auto& info) { return std::string(info.param.name); });

using CommandSetTest = DriveTest;

TEST_F(CommandSetTest, BuilderReportsWhatTheCommandDid) {
  std::shared_ptr<sim::ScriptDrive> drive;
  auto session = SelectedDrive(Transport::PassThrough, &drive);
  // A pushed answer serves one command. LoadTray uses up this one, so EjectTray gets the drive's
  // default GOOD.
  drive->Push(DriveAnswer::Check(5, 0x24));
  EXPECT_FALSE(session->LoadTray());
  EXPECT_TRUE(session->SenseIs(5, 0x24));
  EXPECT_TRUE(session->SenseKeyIs(5));
  EXPECT_FALSE(session->SenseIs(5, 0x25));
  EXPECT_FALSE(session->SenseKeyIs(2));
  EXPECT_TRUE(session->EjectTray());
  // A successful command replaces the stored sense with zeros, so the earlier 5/24 is gone.
  EXPECT_TRUE(session->SenseIs(0, 0));
}

TEST_F(CommandSetTest, BigEndian32AtReadsFourBytesAndNothingPastTheBuffer) {
  std::shared_ptr<sim::ScriptDrive> drive;
  auto session = SelectedDrive(Transport::PassThrough, &drive);
  std::uint8_t* in = session->ReadBuffer();
  const Bytes bytes = {0x00, 0x00, 0x01, 0x2C, 0xFF, 0xFF, 0xFF, 0xFE};
  std::memcpy(in, bytes.data(), bytes.size());
  EXPECT_EQ(session->BigEndian32At(0), 300);
  // FF FF FF FE read as a signed value is -2. The next read, at offset 2, joins 01 2C with FF FF:
  // the offset need not be a multiple of four.
  EXPECT_EQ(session->BigEndian32At(4), -2);
  EXPECT_EQ(session->BigEndian32At(2), 0x012CFFFF);

  in[AtapiDevice::kBufferSize - 2] = 0xAB;
  in[AtapiDevice::kBufferSize - 1] = 0xCD;
  // Two of the four bytes lie past the end. They count as zero, and the real ones keep the high
  // places: AB CD 00 00.
  EXPECT_EQ(session->BigEndian32At(AtapiDevice::kBufferSize - 2),
            static_cast<std::int32_t>(0xABCD0000));
  EXPECT_EQ(session->BigEndian32At(AtapiDevice::kBufferSize), 0);
  // Adding 2 to this offset wraps to 0 in 32 bits. It must still be treated as past the end and
  // give 0.
  EXPECT_EQ(session->BigEndian32At(0xFFFFFFFEu), 0);
}

struct UnitAttentionCase {
  const char* name;
  std::vector<DriveAnswer> answers;  // then GOOD
  std::size_t commands;
};

// Three attentions and the GOOD behind them make 4 commands. ASC and ASCQ vary between the
// answers, so sense key 6 alone has to decide. MediumError and TransportFailure queue an attention
// behind their first answer; the expected count of 1 shows that it is not fetched.
const UnitAttentionCase kUnitAttention[] = {
    {"ReadyAtOnce", {}, 1},
    {"OneAttentionThenReady", {DriveAnswer::Check(6, 0x29)}, 2},
    {"ThreeAttentions",
     {DriveAnswer::Check(6, 0x29), DriveAnswer::Check(6, 0x28, 0), DriveAnswer::Check(6, 0x2A, 1)},
     4},
    {"MediumError", {DriveAnswer::Check(3, 0x11), DriveAnswer::Check(6, 0x29)}, 1},
    {"NotReady", {DriveAnswer::Check(2, 0x04, 0x01)}, 1},
    {"TransportFailure", {DriveAnswer::TransportFailure(), DriveAnswer::Check(6, 0x29)}, 1},
};

class ClearUnitAttention : public DriveTest,
                           public ::testing::WithParamInterface<UnitAttentionCase> {};

TEST_P(ClearUnitAttention, RepeatsOnlyWhileTheDriveReportsAUnitAttention) {
  std::shared_ptr<sim::ScriptDrive> drive;
  auto session = SelectedDrive(Transport::PassThrough, &drive);
  for (const DriveAnswer& answer : GetParam().answers) drive->Push(answer);
  // Discovery sends opcode 0x00 too, so the commands are counted from here.
  const std::size_t before = drive->CountOpcode(0x00);
  session->ClearUnitAttention();
  EXPECT_EQ(drive->CountOpcode(0x00) - before, GetParam().commands);
}

INSTANTIATE_TEST_SUITE_P(Table, ClearUnitAttention, ::testing::ValuesIn(kUnitAttention),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CommandSetTest, ClearUnitAttentionGivesUpOnADriveThatNeverStops) {
  std::shared_ptr<sim::ScriptDrive> drive;
  auto session = SelectedDrive(Transport::PassThrough, &drive);
  drive->SetHandler([](const sim::DriveRequest&) { return DriveAnswer::Check(6, 0x29); });
  const std::size_t before = drive->CountOpcode(0x00);
  session->ClearUnitAttention();
  EXPECT_EQ(drive->CountOpcode(0x00) - before,
            static_cast<std::size_t>(AtapiDevice::kMaxUnitAttentionAttempts));

  // Without a drive every attempt is refused and the old unit attention stays in lastResult.
  session->CloseDrive();
  // Refused commands do not touch the stored sense, so it keeps reporting key 6 throughout. The
  // call must return all the same.
  session->ClearUnitAttention();
  EXPECT_TRUE(session->SenseKeyIs(6));
}

// A drive that is not ready until the PC's clock reaches `readyAt`, answering with `notReady`.
sim::ScriptDrive::Handler BecomesReadyAt(double readyAt, DriveAnswer notReady,
                                         double commandSeconds = 0.0) {
  // Captured by value, because the handler runs after these parameters are gone. readyAt is an
  // absolute clock time, and a command at exactly that time already gets GOOD.
  return [=](const sim::DriveRequest& request) {
    DriveAnswer answer = request.now < readyAt ? notReady : DriveAnswer::Good();
    answer.seconds = commandSeconds;
    return answer;
  };
}

struct ReadinessCase {
  const char* name;
  double readyIn;  // seconds from the start of the wait; a large value: never
  DriveAnswer notReady;
  double commandSeconds;
  bool result;
  std::size_t commands;
  int sleeps;
};

// A result of true means that the wait ended in time, not that a disc is readable: the empty drive
// (2/3A) and 3/02 give true as well. The command count includes one final command after the polls,
// so a drive that is ready at once gets 2. BecomingReady has 4 polls, 3 sleeps between them and
// the final command, 5 in all. In SlowPolls the 24th poll starts at 23 * 1.3 = 29.9 s and is
// answered at 30.9 s, past the limit.
const ReadinessCase kReadiness[] = {
    {"ReadyAtOnce", 0, DriveAnswer::Check(2, 0x04, 0x01), 0, true, 2, 0},
    {"EmptyDriveEndsAtOnce", 1e9, DriveAnswer::Check(2, 0x3A, 0x02), 0, true, 2, 0},
    {"OtherSenseEndsAtOnce", 1e9, DriveAnswer::Check(3, 0x02), 0, true, 2, 0},
    // Polls at 0, 0.3, 0.6 and 0.9 s; ready at the fourth.
    {"BecomingReady", 0.85, DriveAnswer::Check(2, 0x04, 0x01), 0, true, 5, 3},
    {"AnyAscqCounts", 0.85, DriveAnswer::Check(2, 0x04, 0x07), 0, true, 5, 3},
    {"UnitAttentionCounts", 0.85, DriveAnswer::Check(6, 0x29), 0, true, 5, 3},
    // Polls at 0, 0.3, ... 30.0 s: 101 answers, the last one past the limit, then the final one.
    {"NeverReady", 1e9, DriveAnswer::Check(2, 0x04, 0x01), 0, false, 102, 100},
    // Each poll takes 1 s of the drive's time as well: every 1.3 s, 24 polls to pass 30 s.
    {"SlowPolls", 1e9, DriveAnswer::Check(2, 0x04, 0x01), 1.0, false, 25, 23},
};

class WaitReady : public DriveTest, public ::testing::WithParamInterface<ReadinessCase> {};

TEST_P(WaitReady, PollsEvery300MsUntilReadyOrOutOfTime) {
  const ReadinessCase& c = GetParam();
  std::shared_ptr<sim::ScriptDrive> drive;
  auto session = SelectedDrive(Transport::PassThrough, &drive);
  const double start = pc().Now();
  // The table counts from the start of the wait but the handler compares clock times, hence the
  // added start.
  drive->SetHandler(BecomesReadyAt(start + c.readyIn, c.notReady, c.commandSeconds));
  const std::size_t before = drive->CountOpcode(0x00);
  const int sleepsBefore = pc().SleepCalls();

  EXPECT_EQ(session->WaitReady(30), c.result);

  EXPECT_EQ(drive->CountOpcode(0x00) - before, c.commands);
  EXPECT_EQ(pc().SleepCalls() - sleepsBefore, c.sleeps);
  if (!c.result) {
    EXPECT_GE(pc().Now() - start, 30.0);
    // The overrun may be one sleep, the poll under way and the final command. SlowPolls ends near
    // 31.9 s, below its bound of 32.31 s.
    EXPECT_LT(pc().Now() - start, 30.0 + 0.3 + 2 * c.commandSeconds + 0.01);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, WaitReady, ::testing::ValuesIn(kReadiness),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CommandSetTest, WaitReadyWithoutCounterEndsAfterThePollsTheLimitAllows) {
  pc().SetNoCounter(true);
  std::shared_ptr<sim::ScriptDrive> drive;
  auto session = SelectedDrive(Transport::PassThrough, &drive);
  drive->SetHandler(BecomesReadyAt(1e9, DriveAnswer::Check(2, 0x04, 0x01)));
  const std::size_t before = drive->CountOpcode(0x00);
  EXPECT_FALSE(session->WaitReady(30));
  // 30 s of 300 ms polls: 100 not-ready answers, then the final command.
  EXPECT_EQ(drive->CountOpcode(0x00) - before, 101u);
}

// Closing the drive keeps the last sense, and refused polls do not replace it. A stored 2/3A
// therefore ends the wait with true, while a stored 2/04/01 lasts the full 30 s and gives false.
TEST_F(CommandSetTest, WaitReadyWithoutDriveGoesByTheLastRealAnswer) {
  std::shared_ptr<sim::ScriptDrive> drive;
  auto session = SelectedDrive(Transport::PassThrough, &drive);
  drive->Push(DriveAnswer::Check(2, 0x3A));
  session->TestUnitReady();
  session->CloseDrive();
  EXPECT_TRUE(session->WaitReady(30));
  EXPECT_TRUE(session->IsMediumAbsent());

  session->SelectDrive(0);
  drive->Push(DriveAnswer::Check(2, 0x04, 0x01));
  session->TestUnitReady();
  session->CloseDrive();
  const double start = pc().Now();
  EXPECT_FALSE(session->WaitReady(30));
  EXPECT_GE(pc().Now() - start, 30.0);
}

TEST_F(CommandSetTest, IsMediumAbsentLooksAtTheFinalAnswerOfTheWait) {
  std::shared_ptr<sim::ScriptDrive> drive;
  auto session = SelectedDrive(Transport::PassThrough, &drive);
  drive->SetHandler([](const sim::DriveRequest&) { return DriveAnswer::Check(2, 0x3A, 0x01); });
  EXPECT_TRUE(session->IsMediumAbsent());
  drive->SetHandler(nullptr);
  EXPECT_FALSE(session->IsMediumAbsent());
  // Becoming ready, then empty: the answer at the end decides.
  const double now = pc().Now();
  drive->SetHandler([now](const sim::DriveRequest& request) {
    // The first second answers "becoming ready", which keeps the wait polling; 2/3A then ends it.
    // Judging by the first poll would give false.
    return request.now < now + 1 ? DriveAnswer::Check(2, 0x04, 0x01) : DriveAnswer::Check(2, 0x3A);
  });
  EXPECT_TRUE(session->IsMediumAbsent());
}

// The two expectations are not opposites: when the request fails, both are false.
struct TrayCase {
  const char* name;
  DriveAnswer answer;
  Bytes data;
  bool open;
  bool closed;
};

// Bit 0 of byte 5 decides: 0x01 and 0x03 read as open, 0x02 as closed. ShortAnswer delivers five
// bytes, so byte 5 counts as 0 and the tray as closed.
const TrayCase kTray[] = {
    {"Open", DriveAnswer::Good(), {0, 6, 0x04, 0x10, 0x04, 0x01, 0, 0}, true, false},
    {"OpenWithOtherBits", DriveAnswer::Good(), {0, 6, 0x04, 0x10, 0x00, 0x03, 0, 0}, true, false},
    {"Closed", DriveAnswer::Good(), {0, 6, 0x04, 0x10, 0x00, 0x02, 0, 0}, false, true},
    // The header is not examined: a "no event" header with the open bit still reads open.
    {"HeaderIgnored", DriveAnswer::Good(), {0, 2, 0x80, 0x00, 0x00, 0x01, 0, 0}, true, false},
    {"RequestFails", DriveAnswer::Check(5, 0x20), {}, false, false},
    {"TransportFails", DriveAnswer::TransportFailure(), {}, false, false},
    // Byte 5 was not returned: it reads as absent, not as whatever an earlier answer left there.
    {"ShortAnswer", DriveAnswer::Good(), {0, 6, 0x04, 0x10, 0x00}, false, true},
    // A transport that under-reports the count: byte 5 arrived and is read all the same.
    {"OpenButUnderCounted",
     DriveAnswer::Good(4),
     {0, 6, 0x04, 0x10, 0x04, 0x01, 0, 0},
     true,
     false},
};

class Tray : public DriveTest, public ::testing::WithParamInterface<TrayCase> {};

TEST_P(Tray, StateComesFromBitZeroOfTheMediaStatus) {
  const TrayCase& c = GetParam();
  std::shared_ptr<sim::ScriptDrive> drive;
  auto session = SelectedDrive(Transport::PassThrough, &drive);
  for (auto ask : {&AtapiDevice::IsTrayOpen, &AtapiDevice::IsTrayClosed}) {
    // This puts 0xFF where the tray request will look for byte 5. Were the buffer not cleared in
    // between, ShortAnswer would find bit 0 set and read as open.
    drive->Push(DriveAnswer::Good(), Bytes(96, 0xFF));  // an earlier answer full of set bits
    session->Inquiry(0, 0, 0, 96, 0);
    drive->Push(c.answer, c.data);
    const bool expected = ask == &AtapiDevice::IsTrayOpen ? c.open : c.closed;
    EXPECT_EQ(((*session).*ask)(), expected);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, Tray, ::testing::ValuesIn(kTray),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zelta
