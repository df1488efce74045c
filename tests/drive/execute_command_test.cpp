// One command on either transport: the request block that leaves the session, how the answer
// becomes lastResult, refusals, time-outs, and ASPI completing from another thread.

#include <cstddef>
#include <string>

#include "drive_fixture.h"
#include "recording_platform.h"
#include "support/pass_through_block.h"

namespace zelta {
namespace {

using sim::DriveAnswer;
using testing::Cdb;
using testing::DriveTest;
using Transport = DriveTest::Transport;
using Bytes = std::vector<std::uint8_t>;

// Runs single commands through a session against a simulated drive and checks the bytes that go
// out, the result that comes back and what is left open afterwards. A test gets a selected drive,
// queues answers with Push or bends the simulated PC (events that fail, a jumping clock, no
// counter), runs the command, then reads LastResult and the buffers. A platform override goes in
// only after the drive is selected, so it sees just the commands under test. A drive with nothing
// queued answers with success, which several tests rely on for their plain commands.
const std::uint8_t kInquiry[12] = {0x12, 0, 0, 0, 0x60};
const std::uint8_t kTestUnitReady[12] = {};
// Byte 8 is 0x0C = 12, the same length the tests pass for this DataOut command.
const std::uint8_t kSelfTestRequest[12] = {0xE6, 0x02, 0, 0, 0, 0, 0, 0, 0x0C};

// Writes exactly sizeof(T) bytes, so callers name T: a bare 3 would go in as an int and spill over
// the fields after a one-byte one. memcpy spares the block any alignment demand. Nothing checks
// the range: offset plus sizeof(T) must lie within the block.
template <typename T>
void Put(Bytes& block, std::size_t offset, T value) {
  std::memcpy(block.data() + offset, &value, sizeof value);
}

// The array parameter is really a pointer, so sizeof would give the pointer's size; the 12 has to
// be spelled out, and cdb must point to at least 12 bytes.
void PutCdb(Bytes& block, std::size_t offset, const std::uint8_t cdb[12]) {
  std::memcpy(block.data() + offset, cdb, 12);
}

// One command and what both transports' request blocks must say about it. hasBuffer is kept apart
// from direction because a DataIn of length 0 must carry a null pointer.
struct BlockCase {
  const char* name;
  const std::uint8_t* cdb;
  TransferDirection direction;
  std::uint32_t length;
  bool hasBuffer;
  std::uint8_t aspiFlags;  // without the event flag
};

// The ASPI flag follows the direction, not the length: DataInOfZeroLength still has 0x08, though
// it has neither length nor buffer. NoData sets neither direction bit.
const BlockCase kBlockCases[] = {
    {"DataIn", kInquiry, DataIn, 96, true, 0x08},
    {"DataOut", kSelfTestRequest, DataOut, 12, true, 0x10},
    {"NoData", kTestUnitReady, NoData, 0, false, 0x00},
    {"DataInOfZeroLength", kInquiry, DataIn, 0, false, 0x08},
};

class RequestBlocks : public DriveTest, public ::testing::WithParamInterface<BlockCase> {
 protected:
  // Gives the pointer the block must hold. It is the session's own buffer, so it has to be asked
  // of the same session that ran the command.
  void* BufferFor(AtapiDevice& session, const BlockCase& c) {
    if (!c.hasBuffer) return nullptr;
    return c.direction == DataIn ? session.ReadBuffer() : session.WriteBuffer();
  }
};

TEST_P(RequestBlocks, PassThroughBlockIsFilledFieldByField) {
  const BlockCase& c = GetParam();
  std::shared_ptr<sim::ScriptDrive> drive;
  // Selecting the drive may send commands of its own; the recorder comes after it, so exactly one
  // block is expected below.
  auto session = SelectedDrive(Transport::PassThrough, &drive);
  testing::RecordingPlatform recorder(pc());
  ScopedPlatform use(recorder);

  session->ExecuteCommand(c.cdb, c.direction, c.length);

  ASSERT_EQ(recorder.PassThroughBlocks().size(), 1u);
  const Bytes sent = recorder.PassThroughBlocks().front();
  // Starts from zeros over the whole PassThroughRequest, sense area and padding included. The
  // final comparison is byte for byte, so a field the session sets but this list lacks, or stray
  // bytes in a gap, fails the test.
  Bytes expected(sizeof(PassThroughRequest), 0);
  Put<std::uint16_t>(expected, offsetof(SCSI_PASS_THROUGH_DIRECT, Length),
                     sizeof(SCSI_PASS_THROUGH_DIRECT));
  Put<std::uint8_t>(expected, offsetof(SCSI_PASS_THROUGH_DIRECT, PathId), 3);
  Put<std::uint8_t>(expected, offsetof(SCSI_PASS_THROUGH_DIRECT, TargetId), 1);
  Put<std::uint8_t>(expected, offsetof(SCSI_PASS_THROUGH_DIRECT, Lun), 0);  // never the drive's lun
  Put<std::uint8_t>(expected, offsetof(SCSI_PASS_THROUGH_DIRECT, CdbLength), 12);
  Put<std::uint8_t>(expected, offsetof(SCSI_PASS_THROUGH_DIRECT, SenseInfoLength), 24);
  Put<std::uint8_t>(expected, offsetof(SCSI_PASS_THROUGH_DIRECT, DataIn), c.direction);
  Put<std::uint32_t>(expected, offsetof(SCSI_PASS_THROUGH_DIRECT, DataTransferLength), c.length);
  Put<std::uint32_t>(expected, offsetof(SCSI_PASS_THROUGH_DIRECT, TimeOutValue),
                     testing::kSessionTimeoutSeconds);
  Put<void*>(expected, offsetof(SCSI_PASS_THROUGH_DIRECT, DataBuffer), BufferFor(*session, c));
  Put<std::uint32_t>(expected, offsetof(SCSI_PASS_THROUGH_DIRECT, SenseInfoOffset),
                     kPassThroughSenseOffset);
  PutCdb(expected, offsetof(SCSI_PASS_THROUGH_DIRECT, Cdb), c.cdb);
  EXPECT_EQ(sent, expected);
}

TEST_P(RequestBlocks, AspiRequestIsFilledFieldByFieldWithTheEvent) {
  const BlockCase& c = GetParam();
  std::shared_ptr<sim::ScriptDrive> drive;
  auto session = SelectedDrive(Transport::Aspi, &drive);
  testing::RecordingPlatform recorder(pc());
  ScopedPlatform use(recorder);
  // The entry points were looked up before the recorder was in place: load them through it.
  ASSERT_TRUE(session->LoadAspi());

  // The second round makes event creation fail, which forces the session to poll. The request must
  // then differ in two places only: the 0x40 flag is off and SRB_PostProc is null.
  for (bool withEvent : {true, false}) {
    SCOPED_TRACE(withEvent ? "with event" : "without event");
    pc().SetEventsFail(!withEvent);
    session->ExecuteCommand(c.cdb, c.direction, c.length);

    ASSERT_FALSE(recorder.AspiRequests().empty());
    // The recorder keeps the first round's request too, so the newest one is taken.
    const Bytes sent = recorder.AspiRequests().back();
    Bytes expected(sizeof(SRB_ExecSCSICmd), 0);
    Put<std::uint8_t>(expected, offsetof(SRB_ExecSCSICmd, SRB_Cmd), 2);
    Put<std::uint8_t>(expected, offsetof(SRB_ExecSCSICmd, SRB_HaId), 3);
    // For DataIn this is 0x08 | 0x40 = 0x48 with an event and plain 0x08 without.
    Put<std::uint8_t>(expected, offsetof(SRB_ExecSCSICmd, SRB_Flags),
                      static_cast<std::uint8_t>(c.aspiFlags | (withEvent ? 0x40 : 0)));
    Put<std::uint8_t>(expected, offsetof(SRB_ExecSCSICmd, SRB_Target), 1);
    // The drive's lun, 2, does go out here, unlike in the pass-through block, which has 0.
    Put<std::uint8_t>(expected, offsetof(SRB_ExecSCSICmd, SRB_Lun), 2);
    Put<std::uint32_t>(expected, offsetof(SRB_ExecSCSICmd, SRB_BufLen), c.length);
    Put<void*>(expected, offsetof(SRB_ExecSCSICmd, SRB_BufPointer), BufferFor(*session, c));
    Put<std::uint8_t>(expected, offsetof(SRB_ExecSCSICmd, SRB_SenseLen), 14);
    Put<std::uint8_t>(expected, offsetof(SRB_ExecSCSICmd, SRB_CDBLen), 12);
    // Compared as a handle value only: by now the session has closed the event, so it must not be
    // used.
    Put<HANDLE>(expected, offsetof(SRB_ExecSCSICmd, SRB_PostProc),
                withEvent ? recorder.LastEvent() : nullptr);
    PutCdb(expected, offsetof(SRB_ExecSCSICmd, CDBByte), c.cdb);
    EXPECT_EQ(sent, expected);
    EXPECT_EQ(pc().OpenEventCount(), 0u);  // the event lives for one command
  }
}

INSTANTIATE_TEST_SUITE_P(EachDirection, RequestBlocks, ::testing::ValuesIn(kBlockCases),
                         [](const auto& info) { return std::string(info.param.name); });

// One drive answer and the result expected of it. status is the session's own verdict, not the
// SCSI byte: 1 for a command done, 2 for a check condition with readable sense, 0 for everything
// else.
struct OutcomeCase {
  const char* name;
  DriveAnswer answer;
  Bytes data;
  bool ok;
  std::uint8_t status;
  std::uint8_t senseKey, asc, ascq;
  std::uint32_t ptTransfer;    // pass-through reports what was moved
  std::uint32_t aspiTransfer;  // ASPI reports what was asked for
  bool timedOut;
};

// GoodButShort shows where the transports part: the drive gives 36 of the 96 bytes asked for, so
// pass-through reports 36 and ASPI 96. DescriptorSense must yield key, asc and ascq just as the
// other sense format does. Busy and ReservationConflict bring 96 bytes along, yet the result must
// count none of them.
const OutcomeCase kOutcomes[] = {
    {"Good", DriveAnswer::Good(), Bytes(96, 0x5A), true, 1, 0, 0, 0, 96, 96, false},
    {"GoodButShort", DriveAnswer::Good(), Bytes(36, 0x5A), true, 1, 0, 0, 0, 36, 96, false},
    {"NoMedium", DriveAnswer::Check(2, 0x3A, 0x01), {}, false, 2, 2, 0x3A, 0x01, 0, 0, false},
    {"UnitAttention", DriveAnswer::Check(6, 0x29), {}, false, 2, 6, 0x29, 0, 0, 0, false},
    {"TransportFailure", DriveAnswer::TransportFailure(), {}, false, 0, 0, 0, 0, 0, 0, false},
    {"DescriptorSense",
     DriveAnswer::DescriptorCheck(2, 0x3A, 0x02),
     {},
     false,
     2,
     2,
     0x3A,
     0x02,
     0,
     0,
     false},
    // The drive answered without doing the command: no success, whatever the transport.
    {"Busy", DriveAnswer::WithStatus(0x08), Bytes(96, 0x5A), false, 0, 0, 0, 0, 0, 0, false},
    {"ReservationConflict", DriveAnswer::WithStatus(0x18), Bytes(96, 0x5A), false, 0, 0, 0, 0, 0, 0,
     false},
    {"CheckConditionWithoutSense",
     DriveAnswer::WithStatus(0x02),
     {},
     false,
     0,
     0,
     0,
     0,
     0,
     0,
     false},
};

// Runs each of the nine outcomes on both transports, 18 tests in all.
class Outcomes : public DriveTest,
                 public ::testing::WithParamInterface<std::tuple<OutcomeCase, Transport>> {};

TEST_P(Outcomes, AnswerBecomesLastResult) {
  const auto& [c, transport] = GetParam();
  std::shared_ptr<sim::ScriptDrive> drive;
  auto session = SelectedDrive(transport, &drive);
  // Queued only once the drive is selected, so that the selection's own commands cannot use the
  // answer up.
  drive->Push(c.answer, c.data);

  EXPECT_EQ(session->ExecuteCommand(kInquiry, DataIn, 96), c.ok);
  const CommandResult& r = session->LastResult();
  EXPECT_EQ(r.status, c.status);
  EXPECT_EQ(r.senseKey, c.senseKey);
  EXPECT_EQ(r.asc, c.asc);
  EXPECT_EQ(r.ascq, c.ascq);
  EXPECT_EQ(r.transferLength, transport == Transport::Aspi ? c.aspiTransfer : c.ptTransfer);
  EXPECT_EQ(r.timedOut, c.timedOut);
  // The CDB is kept for failed commands as well, as long as the command was issued. Its byte 4,
  // 0x60, is the 96 asked for.
  EXPECT_EQ(r.cdb, (Cdb{0x12, 0, 0, 0, 0x60}));
  // The drive's raw status stands beside the verdict, so a caller can tell a busy drive from a
  // dead transport though both have status 0. It is 0 when the answer was not carried out.
  EXPECT_EQ(r.scsiStatus, c.answer.carriedOut ? c.answer.Status() : 0);
  // AnswerLength is the length asked for, not the length moved: GoodButShort gives 96 here even on
  // pass-through, where transferLength is 36. After a failure it is 0, so no stale data can pass
  // for an answer.
  EXPECT_EQ(session->AnswerLength(), c.ok ? 96u : 0u);
  if (c.ok) {
    EXPECT_EQ(session->ReadBuffer()[0], 0x5A);
    // Checks the last byte the drive really gave: index 35 for the short answer, 95 for the full
    // one.
    EXPECT_EQ(session->ReadBuffer()[c.data.size() - 1], 0x5A);
  }
}

INSTANTIATE_TEST_SUITE_P(BothTransports, Outcomes,
                         ::testing::Combine(::testing::ValuesIn(kOutcomes),
                                            ::testing::Values(Transport::PassThrough,
                                                              Transport::Aspi)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) == Transport::Aspi ? "Aspi"
                                                                              : "PassThrough");
                         });

using ExecuteCommandTest = DriveTest;

TEST_F(ExecuteCommandTest, ElapsedTimeIsTheDrivesTime) {
  std::shared_ptr<sim::ScriptDrive> drive;
  auto session = SelectedDrive(Transport::PassThrough, &drive);
  // The second argument is how long the drive takes, in seconds; the result must show that time to
  // within a millisecond.
  drive->Push(DriveAnswer::Good(0, 2.5));
  EXPECT_TRUE(session->ExecuteCommand(kTestUnitReady, NoData, 0));
  EXPECT_NEAR(session->LastResult().elapsedSeconds, 2.5, 1e-3);
}

TEST_F(ExecuteCommandTest, DataOutSendsTheWriteBuffer) {
  std::shared_ptr<sim::ScriptDrive> drive;
  auto session = SelectedDrive(Transport::PassThrough, &drive);
  const Bytes request = {0x00, 0x0A, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0};
  // ExecuteCommand takes no data pointer: a DataOut command sends what already lies in the write
  // buffer, so that has to be filled before the call.
  std::memcpy(session->WriteBuffer(), request.data(), request.size());
  EXPECT_TRUE(session->ExecuteCommand(kSelfTestRequest, DataOut, 12));
  EXPECT_EQ(drive->ReceivedData().back(), request);
  EXPECT_EQ(session->LastResult().transferLength, 12u);
}

TEST_F(ExecuteCommandTest, HangingCommandTimesOutOnPassThrough) {
  std::shared_ptr<sim::ScriptDrive> drive;
  auto session = SelectedDrive(Transport::PassThrough, &drive);
  drive->Push(DriveAnswer::Hang());
  EXPECT_FALSE(session->ExecuteCommand(kInquiry, DataIn, 96));
  const CommandResult& r = session->LastResult();
  EXPECT_TRUE(r.timedOut);
  // The elapsed time is recorded for a timed-out command too, and must exceed the limit, while
  // status and transferLength stay 0.
  EXPECT_GT(r.elapsedSeconds, testing::kSessionTimeoutSeconds);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.transferLength, 0u);
}

// A front end may let the operator bound a hung drive: sessions made afterwards wait that long, on
// either transport; those made before keep theirs.
class ChosenTimeOut : public DriveTest, public ::testing::WithParamInterface<Transport> {};

TEST_P(ChosenTimeOut, BoundsTheSessionsMadeAfterIt) {
  // Made before the default changes, to show that a session takes its time-out when it is
  // constructed and is not touched by later changes.
  const auto earlier = Session();
  AtapiDevice::SetDefaultCommandTimeout(60);
  std::shared_ptr<sim::ScriptDrive> drive;
  auto session = SelectedDrive(GetParam(), &drive);
  // The default is shared by all sessions, so it is put back at once: later tests need it, and the
  // 60 checked next then proves that the session holds its own copy.
  AtapiDevice::SetDefaultCommandTimeout(AtapiDevice::kCommandTimeoutSeconds);
  EXPECT_EQ(session->CommandTimeout(), 60u);
  EXPECT_EQ(earlier->CommandTimeout(), AtapiDevice::kCommandTimeoutSeconds);
  drive->Push(DriveAnswer::Hang());
  EXPECT_FALSE(session->ExecuteCommand(kInquiry, DataIn, 96));
  const CommandResult& r = session->LastResult();
  EXPECT_TRUE(r.timedOut);
  EXPECT_GE(r.elapsedSeconds, 60.0);
  // The upper bound shows the wait ended near the chosen 60 s and was neither doubled nor run to
  // the longer default.
  EXPECT_LT(r.elapsedSeconds, 120.0);
}

INSTANTIATE_TEST_SUITE_P(Transports, ChosenTimeOut,
                         ::testing::Values(Transport::PassThrough, Transport::Aspi),
                         [](const auto& info) {
                           return info.param == Transport::Aspi ? "Aspi" : "PassThrough";
                         });

TEST_F(ExecuteCommandTest, HangingAspiRequestEndsWithTheEventWait) {
  std::shared_ptr<sim::ScriptDrive> drive;
  auto session = SelectedDrive(Transport::Aspi, &drive);
  testing::RecordingPlatform recorder(pc());
  ScopedPlatform use(recorder);
  drive->Push(DriveAnswer::Hang());
  EXPECT_FALSE(session->ExecuteCommand(kInquiry, DataIn, 96));
  // The wait is given the whole time-out in one piece, so a hung request sleeps on its event
  // instead of waking again and again.
  EXPECT_EQ(recorder.LastWaitMs(), testing::kSessionTimeoutMs);
  const CommandResult& r = session->LastResult();
  EXPECT_GT(r.elapsedSeconds, testing::kSessionTimeoutSeconds);
  EXPECT_TRUE(r.timedOut);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.transferLength, 0u);
  // The event has to be closed on the time-out path as well, not just after a completion.
  EXPECT_EQ(pc().OpenEventCount(), 0u);
}

TEST_F(ExecuteCommandTest, HangingAspiRequestEndsPollingAfterTheTimeout) {
  std::shared_ptr<sim::ScriptDrive> drive;
  auto session = SelectedDrive(Transport::Aspi, &drive);
  pc().SetEventsFail(true);
  // With no event the session polls and ends the loop by the clock, so the clock is made to leap
  // to bring the time-out on quickly.
  pc().SetCounterStep(1000.0);  // each look at the clock lets 1000 s pass
  drive->Push(DriveAnswer::Hang());
  EXPECT_FALSE(session->ExecuteCommand(kInquiry, DataIn, 96));
  const CommandResult& r = session->LastResult();
  EXPECT_TRUE(r.timedOut);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.transferLength, 0u);
}

// ASPI finishing the request on its own thread, signalling the event or leaving it to be polled.
TEST_F(ExecuteCommandTest, AspiCompletionFromAnotherThread) {
  std::shared_ptr<sim::ScriptDrive> drive;
  auto session = SelectedDrive(Transport::Aspi, &drive);
  pc().SetAspiCompletion(sim::AspiCompletion::Deferred);
  const Bytes answer = testing::InquiryData("OTHER   THREAD DRIVE    ");
  for (bool events : {true, false}) {
    SCOPED_TRACE(events ? "event" : "polling");
    pc().SetEventsFail(!events);
    // Success and check condition alternate, so a status or sense left from the command before
    // would show at once: 1, then 2 with its sense. With 20 rounds in each of the two modes, the
    // other thread gets 80 chances to finish at an awkward moment.
    for (int i = 0; i < 20; ++i) {
      drive->Push(DriveAnswer::Good(), answer);
      ASSERT_TRUE(session->ExecuteCommand(kInquiry, DataIn, 96));
      EXPECT_EQ(session->LastResult().status, 1);
      // The identification starts at offset 8 of the INQUIRY data. Finding it there shows that
      // ExecuteCommand returned only after the other thread had filled the buffer.
      EXPECT_EQ(std::memcmp(session->ReadBuffer() + 8, "OTHER   THREAD", 14), 0);

      drive->Push(DriveAnswer::Check(2, 0x3A, 0x02));
      EXPECT_FALSE(session->ExecuteCommand(kTestUnitReady, NoData, 0));
      EXPECT_EQ(session->LastResult().status, 2);
      EXPECT_TRUE(session->SenseIs(2, 0x3A));
      EXPECT_EQ(session->LastResult().ascq, 0x02);
    }
  }
  EXPECT_EQ(pc().OpenEventCount(), 0u);
}

// A wake-up that is not this request's completion (a late signal meant for an earlier command's
// closed event, whose handle value was reused) must not end the wait.
class SpuriousWake : public testing::RecordingPlatform {
 public:
  using RecordingPlatform::RecordingPlatform;
  std::uint32_t WaitForSingleObject(HANDLE handle, std::uint32_t ms) override {
    // Only this object's first wait is faked, and it does not touch the handle. The request is
    // still pending then, so the session has to look at the request itself, not trust the return
    // value; later waits are real.
    if (waits_++ == 0) return WAIT_OBJECT_0;
    return RecordingPlatform::WaitForSingleObject(handle, ms);
  }

 private:
  int waits_ = 0;
};

TEST_F(ExecuteCommandTest, AspiWaitOutlastsAWakeUpMeantForAnotherRequest) {
  std::shared_ptr<sim::ScriptDrive> drive;
  auto session = SelectedDrive(Transport::Aspi, &drive);
  pc().SetAspiCompletion(sim::AspiCompletion::Deferred);
  SpuriousWake wake(pc());
  ScopedPlatform use(wake);
  // The answer comes from another thread after the false wake-up. Taking that wake-up for the end
  // would give a status other than 1 or a buffer without LATE in it.
  drive->Push(DriveAnswer::Good(), testing::InquiryData("LATE    COMPLETION      "));
  EXPECT_TRUE(session->ExecuteCommand(kInquiry, DataIn, 96));
  EXPECT_EQ(session->LastResult().status, 1);
  EXPECT_EQ(std::memcmp(session->ReadBuffer() + 8, "LATE", 4), 0);
  EXPECT_EQ(pc().OpenEventCount(), 0u);
}

// A machine that knows what to advise when it refused a command for want of rights.
class AdvisingPlatform : public testing::RecordingPlatform {
 public:
  using RecordingPlatform::RecordingPlatform;
  // Only ERROR_ACCESS_DENIED has advice; an empty string stands for none.
  std::string CommandRefusalAdvice(std::uint32_t lastError) const override {
    return lastError == static_cast<std::uint32_t>(ERROR_ACCESS_DENIED) ? "Ask for the rights."
                                                                        : "";
  }
};

TEST_F(ExecuteCommandTest, RefusalAdviceFollowsFromTheErrorKeptWithTheResult) {
  std::shared_ptr<sim::ScriptDrive> drive;
  auto session = SelectedDrive(Transport::PassThrough, &drive);
  AdvisingPlatform advising(pc());
  ScopedPlatform use(advising);

  // An I/O error is kept in systemError like any other, but yields no advice.
  drive->Push(DriveAnswer::TransportFailure(ERROR_IO_DEVICE));
  EXPECT_FALSE(session->TestUnitReady());
  EXPECT_EQ(session->LastResult().systemError, static_cast<std::uint32_t>(ERROR_IO_DEVICE));
  EXPECT_EQ(Os().TakeCommandRefusalAdvice(), "");

  // Two refusals in a row, then a command that succeeds because nothing is queued for it.
  // systemError goes back to 0 with that success, yet the advice must still be waiting.
  drive->Push(DriveAnswer::TransportFailure(ERROR_ACCESS_DENIED));
  drive->Push(DriveAnswer::TransportFailure(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(session->TestUnitReady());
  EXPECT_FALSE(session->TestUnitReady());
  EXPECT_EQ(session->LastResult().systemError, static_cast<std::uint32_t>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(session->LastResult().status, 0);
  EXPECT_TRUE(session->TestUnitReady());
  EXPECT_EQ(session->LastResult().systemError, 0u);
  // The advice outlives the result that caused it and comes out once for both refusals; taking it
  // clears it, so the next call returns an empty string.
  EXPECT_EQ(Os().TakeCommandRefusalAdvice(), "Ask for the rights.");
  EXPECT_EQ(Os().TakeCommandRefusalAdvice(), "");
}

// A wait that returns at once, as on an event left signalled, counting how often it is asked.
class SignalledWait : public testing::RecordingPlatform {
 public:
  using RecordingPlatform::RecordingPlatform;
  // Never passes the call on, so no time goes by in it. A session that went back to this wait
  // until the request finished would spin, and the count would show it.
  std::uint32_t WaitForSingleObject(HANDLE /*handle*/, std::uint32_t /*ms*/) override {
    ++waits;
    return WAIT_OBJECT_0;
  }
  int waits = 0;
};

// Without a counter the stopwatch cannot end an ASPI wait; the sleeps it counts do, never a spin.
TEST_F(ExecuteCommandTest, AspiWaitsWithoutACounterEndAfterTheirSleeps) {
  pc().SetNoCounter(true);
  std::shared_ptr<sim::ScriptDrive> drive;
  auto session = SelectedDrive(Transport::Aspi, &drive);
  SignalledWait signalled(pc());
  ScopedPlatform use(signalled);
  ASSERT_TRUE(session->LoadAspi());
  // The time-out in milliseconds divided by the length of one poll: the number of sleeps that make
  // up the whole time-out when no clock can tell it.
  const int expectedSleeps =
      static_cast<int>(AtapiDevice::kCommandTimeoutSeconds * 1000 / AtapiDevice::kAspiPollMs);

  for (bool withEvent : {true, false}) {
    SCOPED_TRACE(withEvent ? "event left signalled" : "polling");
    pc().SetEventsFail(!withEvent);
    // Both rounds share this object, so the count starts afresh; the PC's sleep count cannot be
    // reset and is compared by difference instead.
    signalled.waits = 0;
    const int sleepsBefore = pc().SleepCalls();
    drive->Push(DriveAnswer::Hang());
    EXPECT_FALSE(session->ExecuteCommand(kTestUnitReady, NoData, 0));
    // With an event there is one wait, which returns at once with the request still pending; the
    // session then turns to sleeping. Without an event it never waits.
    EXPECT_EQ(signalled.waits, withEvent ? 1 : 0);
    // The number is the same in both modes: the early wake-up must not shorten the time the drive
    // is given.
    EXPECT_EQ(pc().SleepCalls() - sleepsBefore, expectedSleeps);
    EXPECT_EQ(session->LastResult().status, 0);
  }
  EXPECT_EQ(pc().OpenEventCount(), 0u);
}

TEST_F(ExecuteCommandTest, AspiEventLeftSignalledIsNotWaitedOnAgain) {
  std::shared_ptr<sim::ScriptDrive> drive;
  auto session = SelectedDrive(Transport::Aspi, &drive);
  SignalledWait signalled(pc());
  ScopedPlatform use(signalled);
  ASSERT_TRUE(session->LoadAspi());
  // Here the clock does work, so it ends the sleeping, not the count of sleeps. The event is still
  // asked only once, since a second wait on it would return at once too.
  pc().SetCounterStep(100.0);  // each look at the clock lets 100 s pass
  drive->Push(DriveAnswer::Hang());
  EXPECT_FALSE(session->ExecuteCommand(kTestUnitReady, NoData, 0));
  EXPECT_EQ(signalled.waits, 1);
  EXPECT_TRUE(session->LastResult().timedOut);
  EXPECT_EQ(session->LastResult().status, 0);
}

class EachTransport : public DriveTest, public ::testing::WithParamInterface<Transport> {};

TEST_P(EachTransport, RefusedCommandLeavesLastResultAsItWas) {
  std::shared_ptr<sim::ScriptDrive> drive;
  auto session = SelectedDrive(GetParam(), &drive);
  drive->Push(DriveAnswer::Check(2, 0x3A, 0x01, 0.75));
  EXPECT_FALSE(session->ExecuteCommand(kTestUnitReady, NoData, 0));
  // A copy, not a reference: LastResult returns the session's own record, which a later command
  // would change under it.
  const CommandResult before = session->LastResult();
  const std::size_t received = drive->Received().size();

  // With the drive closed, the command is turned down before anything is sent. It is an INQUIRY,
  // so its CDB would differ from the kept one if the refusal overwrote the result.
  session->CloseDrive();
  EXPECT_FALSE(session->ExecuteCommand(kInquiry, DataIn, 96));

  const CommandResult& after = session->LastResult();
  EXPECT_EQ(after.status, 2);
  EXPECT_EQ(after.cdb, before.cdb);
  EXPECT_EQ(after.elapsedSeconds, before.elapsedSeconds);
  EXPECT_TRUE(session->SenseIs(2, 0x3A));
  EXPECT_EQ(after.ascq, 0x01);
  // The drive's count of received commands has not moved, so the refusal came before any transport
  // was used.
  EXPECT_EQ(drive->Received().size(), received);
}

INSTANTIATE_TEST_SUITE_P(Both, EachTransport,
                         ::testing::Values(Transport::PassThrough, Transport::Aspi),
                         [](const auto& info) {
                           return std::string(info.param == Transport::Aspi ? "Aspi"
                                                                            : "PassThrough");
                         });

TEST_F(ExecuteCommandTest, AspiDriveWithoutTheModuleFailsInsteadOfCrashing) {
  std::shared_ptr<sim::ScriptDrive> drive;
  auto session = SelectedDrive(Transport::Aspi, &drive);
  // Takes the entry points away while an ASPI drive is still selected; the command must then fail
  // without calling through them, and the drive must see nothing.
  session->UnloadAspi();
  const std::size_t received = drive->Received().size();
  EXPECT_FALSE(session->ExecuteCommand(kTestUnitReady, NoData, 0));
  EXPECT_EQ(session->LastResult().status, 0);
  EXPECT_EQ(drive->Received().size(), received);
}

TEST_F(ExecuteCommandTest, LengthBeyondTheBufferIsRefused) {
  std::shared_ptr<sim::ScriptDrive> drive;
  auto session = SelectedDrive(Transport::PassThrough, &drive);
  // Leaves a known result, with an all-zero CDB, to tell whether the refusal below changes
  // anything.
  EXPECT_TRUE(session->ExecuteCommand(kTestUnitReady, NoData, 0));
  const std::size_t received = drive->Received().size();
  // Bytes 7 and 8 ask for 0xFFFF = 65535 in both calls below, and one is refused while the other
  // passes: the limit is tested on the length argument, not on the CDB.
  const std::uint8_t bigRead[12] = {0x46, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
  EXPECT_FALSE(session->ExecuteCommand(bigRead, DataIn, AtapiDevice::kBufferSize + 1));
  EXPECT_EQ(drive->Received().size(), received);
  EXPECT_EQ(session->LastResult().cdb, Cdb{});  // still the TEST UNIT READY
  // The limit is inclusive: a length of exactly kBufferSize is accepted, one byte more is not.
  EXPECT_TRUE(session->ExecuteCommand(bigRead, DataIn, AtapiDevice::kBufferSize));
  EXPECT_EQ(session->LastResult().transferLength, AtapiDevice::kBufferSize);
}

TEST_F(ExecuteCommandTest, ShortAnswerLeavesNoEarlierBytesBehind) {
  std::shared_ptr<sim::ScriptDrive> drive;
  auto session = SelectedDrive(Transport::Aspi, &drive);  // ASPI reports the length asked for
  drive->Push(DriveAnswer::Good(), Bytes(96, 0xEE));
  ASSERT_TRUE(session->ExecuteCommand(kInquiry, DataIn, 96));
  drive->Push(DriveAnswer::Good(), Bytes(4, 0x11));
  ASSERT_TRUE(session->ExecuteCommand(kInquiry, DataIn, 96));
  // Index 3 is the last byte of the new answer, 4 the first beyond it and 95 the last one asked
  // for. ASPI reports 96 either way, so the caller cannot tell that only 4 came; the rest must
  // read as zero, not as the 0xEE from before.
  EXPECT_EQ(session->ReadBuffer()[3], 0x11);
  EXPECT_EQ(session->ReadBuffer()[4], 0x00);
  EXPECT_EQ(session->ReadBuffer()[95], 0x00);
}

}  // namespace
}  // namespace zelta
