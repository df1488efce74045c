// The helper's work through a stand-in for the system: what it carries out, and that a refused or
// malformed request reaches no device.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/helper/rawio_server.h"
#include "support/pass_through_block.h"

namespace zelta::linux_os::rawio {
namespace {

// Exercises the helper's Serve and ServeConnection with a recording device layer in place of real
// drives. Make builds a well-formed request, a test spoils one thing in it where needed, and the
// checks cover both the answer and what the fake recorded: paths opened, SG_IO headers, data sent
// and descriptors closed. Empty records show that a refused request got no further than the rules.
// The later tests go through Converse, which runs the connection in a thread over a socket pair
// and collects the frames it sends back.
class FakeAccess : public DeviceAccess {
 public:
  // A descriptor, or a negated errno for a failed open. The 7 turns up again in closed, which
  // shows that the descriptor opened is the one given back.
  int openResult = 7;
  std::string openReason;
  int ioctlResult = 0;
  std::vector<std::uint8_t> dataIn;  // what the "drive" returns for data-in
  // The part of the transfer that was not moved, in bytes. The answer should carry the requested
  // length less this.
  int resid = 0;

  std::vector<std::string> opened;
  std::vector<sg_io_hdr_t> ioctls;
  std::vector<std::vector<std::uint8_t>> dataOut;
  std::vector<int> closed;

  int OpenDrive(const std::string& path, std::string* reason) override {
    opened.push_back(path);
    *reason = openReason;
    return openResult;
  }
  int SgIo(int /*fd*/, sg_io_hdr_t* io) override {
    // The header is copied before the results are filled in, so ioctls holds what was asked for.
    // Its pointers lead to the caller's buffers and must not be followed after the call, which is
    // why outgoing data get a copy of their own in dataOut.
    ioctls.push_back(*io);
    const auto* data = static_cast<const std::uint8_t*>(io->dxferp);
    if (io->dxfer_direction == SG_DXFER_TO_DEV) dataOut.emplace_back(data, data + io->dxfer_len);
    if (io->dxfer_direction == SG_DXFER_FROM_DEV && !dataIn.empty()) {
      // Copies no more than the caller's buffer takes. If dataIn is shorter, the rest of the
      // buffer stays as it was.
      std::memcpy(io->dxferp, dataIn.data(), std::min<std::size_t>(dataIn.size(), io->dxfer_len));
    }
    io->resid = resid;
    // The same status and sense are given for each call, even when ioctlResult reports a failure.
    // The highest index written is 12, so the sense buffer must hold at least 13 bytes, and
    // sb_len_wr claims 18.
    io->status = 0x02;
    io->sb_len_wr = 18;
    io->sbp[2] = 0x05;
    io->sbp[12] = 0x24;
    return ioctlResult;
  }
  void Close(int fd) override { closed.push_back(fd); }
};

Request Make(std::vector<std::uint8_t> cdb, std::uint8_t direction, std::uint32_t length) {
  Request request;
  request.device = "/dev/sr0";
  // The CDB is copied by its own length, so it must fit the request's array.
  std::memcpy(request.cdb, cdb.data(), cdb.size());
  request.direction = direction;
  request.length = length;
  request.timeoutSeconds = kMaxTimeoutSeconds;
  if (direction == kDataOut) {
    // The program's request for Flash, as far as the length goes.
    const std::uint8_t flash[12] = {0x00, 0x0A, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0};
    // The data always match the length, with zeros after the first twelve bytes. A request of 4096
    // bytes gets 4084 zeros, so it is refused for its length and not for missing data.
    for (std::uint32_t i = 0; i < length; ++i) request.data.push_back(i < 12 ? flash[i] : 0);
  }
  return request;
}

// The last byte, 0x0C, is the length in the CDB, 12. The requests below ask for 12 bytes to agree
// with it, and the one with 4096 is refused because it does not.
const std::vector<std::uint8_t> kSelfTestRequest = {0xE6, 0x02, 0, 0, 0, 0, 0, 0, 0x0C};
const std::vector<std::uint8_t> kSelfTestResult = {0xE6, 0x03};

TEST(RawioServer, CarriesOutAnAllowedCommandAndReturnsWhatTheKernelSaid) {
  FakeAccess access;
  const Answer sent = Serve(Make(kSelfTestRequest, kDataOut, 12), access);
  ASSERT_EQ(sent.outcome, Outcome::Completed) << sent.reason;
  ASSERT_EQ(access.ioctls.size(), 1u);
  const sg_io_hdr_t& io = access.ioctls[0];
  EXPECT_EQ(io.dxfer_direction, SG_DXFER_TO_DEV);
  EXPECT_EQ(io.dxfer_len, 12u);
  // Make was given nine bytes of CDB, yet the command goes out twelve long.
  EXPECT_EQ(io.cmd_len, 12);
  EXPECT_EQ(io.timeout, zelta::testing::kSessionTimeoutMs);
  EXPECT_EQ(access.dataOut[0], Make(kSelfTestRequest, kDataOut, 12).data);
  // A status other than 0 from the drive still counts as Completed. The outcome says that the
  // command was carried out, and what the drive thought of it is left to the caller.
  EXPECT_EQ(sent.status, 0x02);
  ASSERT_EQ(sent.sense.size(), 18u);
  EXPECT_EQ(sent.sense[2], 0x05);
  EXPECT_TRUE(sent.data.empty());
  EXPECT_EQ(access.opened, std::vector<std::string>{"/dev/sr0"});
  EXPECT_EQ(access.closed, std::vector<int>{7});

  // Data in: only what the drive moved comes back.
  access.dataIn = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 0xAA, 0xBB};
  // 12 bytes asked for less 4 not moved leaves 8, so the answer ends after the 2 and the last four
  // bytes of dataIn are dropped.
  access.resid = 4;
  const Answer read = Serve(Make(kSelfTestResult, kDataIn, 12), access);
  ASSERT_EQ(read.outcome, Outcome::Completed);
  EXPECT_EQ(access.ioctls[1].dxfer_direction, SG_DXFER_FROM_DEV);
  EXPECT_EQ(read.data, (std::vector<std::uint8_t>{9, 8, 7, 6, 5, 4, 3, 2}));
  EXPECT_EQ(read.resid, 4);
}

TEST(RawioServer, RefusedRequestsReachNoDevice) {
  const struct {
    Request request;
    const char* reason;
  } cases[] = {
      {Make({0x28, 0, 0, 0, 0, 0, 0, 0, 1}, kDataIn, 2048),
       "opcode 28 is not one this program sends"},
      {Make({0xE6, 0x05}, kNoData, 0), "sub-command E6/05 is not one this program sends"},
      {Make(kSelfTestRequest, kDataOut, 4096),
       "self-test request: length 4096 where the CDB allows 12"},
  };
  for (const auto& c : cases) {
    // A new fake for each case, so that empty records speak for this request alone.
    FakeAccess access;
    const Answer answer = Serve(c.request, access);
    EXPECT_EQ(answer.outcome, Outcome::Refused);
    EXPECT_EQ(answer.reason, c.reason);
    EXPECT_TRUE(access.opened.empty());
    EXPECT_TRUE(access.ioctls.empty());
  }

  FakeAccess access;
  Request shortData = Make(kSelfTestRequest, kDataOut, 12);
  // Only the data shrink. The length field still says 12, and the mismatch is what gets refused.
  shortData.data.resize(3);
  EXPECT_EQ(Serve(shortData, access).reason, "data of 3 bytes for a length of 12");
  Request foreign = Make(kSelfTestRequest, kDataOut, 12);
  // Twelve bytes, as the CDB says, so the content is the only thing left to object to.
  foreign.data = {0xDE, 0xAD, 0xBE, 0xEF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(Serve(foreign, access).reason,
            "self-test request: the data are not one of the seven requests this program sends");
  Request elsewhere = Make(kSelfTestResult, kDataIn, 12);
  elsewhere.device = "/dev/sda";
  EXPECT_EQ(Serve(elsewhere, access).reason, "\"/dev/sda\" is not an optical drive's device");
  EXPECT_TRUE(access.opened.empty());
}

TEST(RawioServer, ADeviceThatIsNotADriveOrCannotBeOpenedIsNotUsed) {
  FakeAccess notADrive;
  notADrive.openResult = -ENODEV;
  notADrive.openReason = "/dev/sr0: block device 7:0 is not an optical drive";
  Answer answer = Serve(Make(kSelfTestResult, kDataIn, 12), notADrive);
  EXPECT_EQ(answer.outcome, Outcome::Refused);
  EXPECT_EQ(answer.reason, notADrive.openReason);
  EXPECT_TRUE(notADrive.ioctls.empty());

  FakeAccess locked;
  locked.openResult = -EACCES;
  answer = Serve(Make(kSelfTestResult, kDataIn, 12), locked);
  EXPECT_EQ(answer.outcome, Outcome::SystemError);
  // The fake returned a negated errno, and the answer carries it as a positive number.
  EXPECT_EQ(answer.error, EACCES);
  EXPECT_EQ(answer.reason, "cannot open /dev/sr0: Permission denied");
  EXPECT_TRUE(locked.ioctls.empty());

  FakeAccess failing;
  failing.ioctlResult = -EIO;
  answer = Serve(Make(kSelfTestResult, kDataIn, 12), failing);
  EXPECT_EQ(answer.outcome, Outcome::SystemError);
  EXPECT_EQ(answer.error, EIO);
  // The descriptor is given back after a failed command too. One connection can serve many
  // requests, so a descriptor lost at each failure would add up.
  EXPECT_EQ(failing.closed.size(), 1u);
}

// A connection over a socket pair: what the caller writes, and everything the helper answered
// until it ended, with its exit status.
struct Session {
  std::vector<std::vector<std::uint8_t>> frames;  // bodies, greeting first
  int exitStatus = -1;
};

// Sends all the bytes and then closes its sending side, which is how the helper learns that its
// caller is gone. The helper's thread shuts down its own side when it returns. Without that the
// reading loop would wait for another frame, because pair[1] stays open in this process until
// after the join.
Session Converse(FakeAccess& access, const std::vector<std::uint8_t>& bytes, bool ready = true) {
  int pair[2];
  EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  Session session;
  std::thread helper([&] {
    session.exitStatus = ServeConnection(pair[1], pair[1], access, {ready, ready ? "" : "no cap"});
    ::shutdown(pair[1], SHUT_WR);
  });
  WriteFrame(pair[0], bytes);
  ::shutdown(pair[0], SHUT_WR);
  std::vector<std::uint8_t> body;
  std::string problem;
  // The reader has to be told which kind of frame to expect: the greeting once, and answers from
  // then on.
  Kind kind = Kind::Hello;
  while (ReadFrame(pair[0], kind, &body, &problem) == ReadStatus::Frame) {
    session.frames.push_back(body);
    kind = Kind::Answer;
  }
  // The join comes before the descriptors are closed, as the helper may still be using its end,
  // and before the session is returned, as the thread writes exitStatus into it.
  helper.join();
  ::close(pair[0]);
  ::close(pair[1]);
  return session;
}

std::string ReasonOf(const std::vector<std::uint8_t>& body) {
  Answer answer;
  EXPECT_EQ(DecodeAnswer(body.data(), body.size(), Make(kSelfTestResult, kDataIn, 12), &answer),
            "");
  return answer.reason;
}

TEST(RawioServer, AConnectionAnswersEachRequestAndEndsWithItsCaller) {
  FakeAccess access;
  std::vector<std::uint8_t> bytes = EncodeRequest(Make(kSelfTestRequest, kDataOut, 12));
  const std::vector<std::uint8_t> second = EncodeRequest(Make(kSelfTestResult, kDataIn, 12));
  // Both requests travel as one run of bytes, so the helper has to find the border between them by
  // itself.
  bytes.insert(bytes.end(), second.begin(), second.end());
  const Session session = Converse(access, bytes);
  EXPECT_EQ(session.exitStatus, 0);
  EXPECT_EQ(session.frames.size(), 3u);  // greeting and two answers
  EXPECT_EQ(access.ioctls.size(), 2u);
}

TEST(RawioServer, MalformedOrTruncatedRequestsEndTheConnectionWithNothingCarriedOut) {
  std::vector<std::uint8_t> valid = EncodeRequest(Make(kSelfTestResult, kDataIn, 12));
  std::vector<std::uint8_t> badBody = valid;
  // The first byte after the header is the direction, and 9 is none of the known ones. The frame
  // itself stays intact, so the fault is found in the body.
  badBody[kHeaderSize] = 9;  // direction
  // The header still promises the full body, but the input ends three bytes short of it. That
  // looks like a caller who has gone, so nothing follows the greeting.
  std::vector<std::uint8_t> truncated(valid.begin(), valid.end() - 3);
  std::vector<std::uint8_t> foreign = {'G', 'E', 'T', ' ', '/', ' ', 'H', 'T', 'T', 'P'};
  const struct {
    std::vector<std::uint8_t> bytes;
    const char* reason;  // null: the helper ends without an answer
  } cases[] = {
      {badBody, "malformed request: unknown direction"},
      {foreign, "malformed request: not a frame of this program"},
      {truncated, nullptr},
  };
  for (const auto& c : cases) {
    FakeAccess access;
    const Session session = Converse(access, c.bytes);
    EXPECT_EQ(session.exitStatus, 1);
    EXPECT_TRUE(access.opened.empty());
    EXPECT_TRUE(access.ioctls.empty());
    // Two frames are the greeting and the refusal, one is the greeting alone. This has to be an
    // ASSERT, because the next check reads frames[1].
    ASSERT_EQ(session.frames.size(), c.reason != nullptr ? 2u : 1u);
    if (c.reason != nullptr) {
      EXPECT_EQ(ReasonOf(session.frames[1]), c.reason);
    }
  }
}

TEST(RawioServer, AHelperThatIsNotReadyOnlyGreets) {
  FakeAccess access;
  const Session session =
      Converse(access, EncodeRequest(Make(kSelfTestResult, kDataIn, 12)), false);
  EXPECT_EQ(session.exitStatus, 1);
  // A valid request had been sent, so the single frame shows that it was left unanswered.
  EXPECT_EQ(session.frames.size(), 1u);
  EXPECT_TRUE(access.ioctls.empty());
}

}  // namespace
}  // namespace zelta::linux_os::rawio
