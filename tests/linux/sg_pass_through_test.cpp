/*
 * Runs SgPassThrough, which turns a SCSI pass-through block into an SG_IO call and writes the
 * outcome back into a block, against a fake kernel. The fixture's ioctl hook records the header
 * and command bytes it is handed and answers from answer_. A test therefore fills block_, adjusts
 * it or answer_, sends it, and compares what the hook saw with what came back. Send uses block_
 * for input and output alike, so the loops fill it again before each call; otherwise the last
 * answer would go out as part of the next request.
 */
#include "platform/linux/sg_pass_through.h"

#include <gtest/gtest.h>
#include <scsi/sg.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include "fake_kernel.h"
#include "platform/records.h"
#include "platform/system_error.h"
#include "support/pass_through_block.h"

namespace zelta::linux_os {
namespace {

// The hook only compares this number with the one it is called with; nothing is opened under it.
constexpr int kFd = 7;
constexpr std::uint8_t kTestUnitReady[12] = {0x00};
// Byte 4 is the allocation length of the INQUIRY, 96, the same length the residue and status tests
// pass to Fill.
constexpr std::uint8_t kInquiry[12] = {0x12, 0, 0, 0, 96, 0};

// What the drive and the kernel answer to one SG_IO.
struct Answer {
  // A failed call is a negated errno, such as -EPERM. The hook then returns at once and leaves the
  // header as it came.
  int rc = 0;
  std::uint8_t status = 0;
  std::uint16_t host = 0;
  std::uint16_t driver = 0;
  int resid = 0;
  // The hook cuts this to mx_sb_len and reports the number of bytes it really wrote in sb_len_wr.
  std::vector<std::uint8_t> sense;
  std::vector<std::uint8_t> data;  // copied to the data buffer
};

class SgPassThroughTest : public ::testing::Test {
 protected:
  SgPassThroughTest() {
    kernel_.ioctl = [this](int fd, unsigned long request, void* argument) {
      EXPECT_EQ(fd, kFd);
      EXPECT_EQ(request, static_cast<unsigned long>(SG_IO));
      auto* io = static_cast<sg_io_hdr_t*>(argument);
      // Taken before any answer is filled in, so seen_ shows the request as it was sent.
      seen_ = *io;
      // seen_ keeps only the pointer to the command, so the bytes behind it are copied while the
      // call is still running.
      std::memcpy(seenCdb_.data(), io->cmdp, std::min<std::size_t>(io->cmd_len, 16));
      if (answer_.rc != 0) return answer_.rc;
      io->status = answer_.status;
      io->host_status = answer_.host;
      io->driver_status = answer_.driver;
      io->resid = answer_.resid;
      const std::size_t senseBytes = std::min<std::size_t>(answer_.sense.size(), io->mx_sb_len);
      if (senseBytes != 0) std::memcpy(io->sbp, answer_.sense.data(), senseBytes);
      io->sb_len_wr = static_cast<unsigned char>(senseBytes);
      if (io->dxferp != nullptr && !answer_.data.empty()) {
        std::memcpy(io->dxferp, answer_.data.data(),
                    std::min<std::size_t>(answer_.data.size(), io->dxfer_len));
      }
      return 0;
    };
  }

  // The block as the drive session fills it.
  void Fill(const std::uint8_t cdb[12], std::uint8_t direction, std::uint32_t length, void* data) {
    block_ = zelta::testing::PassThroughBlock({cdb, 12}, direction, length, data);
  }

  PassThroughResult Send() {
    return SgPassThrough(kernel_, kFd, &block_, sizeof block_, &block_, sizeof block_,
                         &bytesReturned_, &lastError_);
  }

  testing::FakeKernel kernel_;
  Answer answer_;
  sg_io_hdr_t seen_{};
  std::array<std::uint8_t, 16> seenCdb_{};
  PassThroughRequest block_{};
  // This and the next field start at a value that the tests do not expect, so a call that forgets
  // to write zero into them is noticed.
  std::uint32_t bytesReturned_ = 0xFFFFFFFF;
  std::uint32_t lastError_ = 0xFFFFFFFF;
  // Longer than any transfer asked for here and zero at the start, so a write beyond the requested
  // length leaves a trace.
  std::uint8_t data_[256] = {};
};

TEST_F(SgPassThroughTest, RequestBlockBecomesSgIoHeader) {
  struct Case {
    std::uint8_t dataIn;
    std::uint32_t length;
    bool buffer;
    int direction;
    // Zero also means that the header must carry no data pointer, even where the block had one.
    unsigned expectedLength;
  };
  const Case cases[] = {
      {SCSI_IOCTL_DATA_OUT, 12, true, SG_DXFER_TO_DEV, 12},
      {SCSI_IOCTL_DATA_IN, 96, true, SG_DXFER_FROM_DEV, 96},
      {SCSI_IOCTL_DATA_UNSPECIFIED, 0, false, SG_DXFER_NONE, 0},
      {SCSI_IOCTL_DATA_IN, 0, false, SG_DXFER_NONE, 0},          // nothing to move
      {SCSI_IOCTL_DATA_UNSPECIFIED, 8, true, SG_DXFER_NONE, 0},  // no data phase wins
      {SCSI_IOCTL_DATA_UNSPECIFIED, 8, false, SG_DXFER_NONE, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "DataIn " << int(c.dataIn) << " length " << c.length);
    Fill(kInquiry, c.dataIn, c.length, c.buffer ? data_ : nullptr);
    ASSERT_EQ(Send(), PassThroughResult::Done);
    EXPECT_EQ(seen_.interface_id, 'S');
    EXPECT_EQ(seen_.dxfer_direction, c.direction);
    EXPECT_EQ(seen_.dxfer_len, c.expectedLength);
    EXPECT_EQ(seen_.dxferp, c.expectedLength == 0 ? nullptr : static_cast<void*>(data_));
    EXPECT_EQ(seen_.cmd_len, 12);
    EXPECT_EQ(0, std::memcmp(seenCdb_.data(), kInquiry, 12));
    EXPECT_EQ(seen_.timeout, zelta::testing::kSessionTimeoutMs);
    EXPECT_NE(seen_.sbp, nullptr);
    EXPECT_GE(seen_.mx_sb_len, 24);
    EXPECT_EQ(block_.spt.ScsiStatus, 0);
  }
}

TEST_F(SgPassThroughTest, TimeoutInSecondsBecomesMillisecondsWithinWhatTheKernelTakes) {
  // The kernel's time-out is a 32-bit count of milliseconds. 4294967 s gives 4294967000, which
  // still fits below 4294967295; one second more would wrap round to 704 ms, so it is held at
  // UINT_MAX.
  const std::pair<std::uint32_t, unsigned> cases[] = {
      {0, 0},
      {zelta::testing::kSessionTimeoutSeconds, zelta::testing::kSessionTimeoutMs},
      {4'294'967, 4'294'967'000u},  // the largest that fits
      {4'294'968, UINT_MAX},
      {0xFFFFFFFFu, UINT_MAX},
  };
  for (const auto& [seconds, milliseconds] : cases) {
    Fill(kTestUnitReady, SCSI_IOCTL_DATA_UNSPECIFIED, 0, nullptr);
    block_.spt.TimeOutValue = seconds;
    ASSERT_EQ(Send(), PassThroughResult::Done);
    EXPECT_EQ(seen_.timeout, milliseconds) << seconds << " s";
  }
}

TEST_F(SgPassThroughTest, TransferredLengthIsWhatWasAskedLessTheResidueNeverMoreNorNegative) {
  // The transferred length is 96 less the residue, kept between 0 and 96: a residue of 60 leaves
  // 36, 200 would go below zero and gives 0, and -5 would give 101 and is held at 96.
  const std::pair<int, std::uint32_t> cases[] = {{0, 96}, {60, 36}, {96, 0}, {200, 0}, {-5, 96}};
  answer_.data.assign(96, 0xA5);
  for (const auto& [resid, transferred] : cases) {
    Fill(kInquiry, SCSI_IOCTL_DATA_IN, 96, data_);
    answer_.resid = resid;
    ASSERT_EQ(Send(), PassThroughResult::Done);
    EXPECT_EQ(block_.spt.DataTransferLength, transferred) << "resid " << resid;
    EXPECT_EQ(data_[0], 0xA5);
    EXPECT_EQ(data_[96], 0) << "nothing beyond the length asked";
  }
  // A command without data phase moved nothing, whatever the residue says.
  Fill(kTestUnitReady, SCSI_IOCTL_DATA_UNSPECIFIED, 0, nullptr);
  // Plain subtraction would turn length 0 and residue -40 into 40 bytes moved.
  answer_.resid = -40;
  ASSERT_EQ(Send(), PassThroughResult::Done);
  EXPECT_EQ(block_.spt.DataTransferLength, 0u);
}

TEST_F(SgPassThroughTest, CheckConditionIsCarriedOutWithItsSenseAtTheSenseOffset) {
  // Fixed-format sense: byte 7 says that 10 more bytes follow the first 8, which makes 18. The
  // mark in byte 17, the last one, shows up a copy that ends one byte early.
  std::vector<std::uint8_t> sense(18, 0);
  sense[0] = 0x70;
  sense[2] = 0x02;  // NOT READY
  sense[7] = 10;
  sense[12] = 0x3A;  // medium not present
  sense[13] = 0x01;
  sense[17] = 0xEE;
  struct Case {
    std::uint8_t status;
    // 0x08 says that sense is present. In 0x18 a bit above the low four is set as well, and it
    // must not hide that code.
    std::uint16_t driver;
  };
  // Some drivers report the check condition only through driver_status.
  for (const Case c : {Case{0x02, 0x08}, Case{0x02, 0x00}, Case{0x00, 0x08}, Case{0x02, 0x18}}) {
    SCOPED_TRACE(::testing::Message() << "status " << int(c.status) << " driver " << c.driver);
    Fill(kTestUnitReady, SCSI_IOCTL_DATA_UNSPECIFIED, 0, nullptr);
    answer_ = Answer{};
    answer_.status = c.status;
    answer_.driver = c.driver;
    answer_.sense = sense;
    ASSERT_EQ(Send(), PassThroughResult::Done);
    // Status 0x02 is expected even in the case where the drive's own status byte was 0 and only
    // the driver reported sense.
    EXPECT_EQ(block_.spt.ScsiStatus, 0x02);
    EXPECT_EQ(0, std::memcmp(block_.SenseBuffer, sense.data(), sense.size()));
    EXPECT_EQ(block_.SenseBuffer[18], 0);
    // The count runs to the end of the sense received, not to the end of the whole block.
    EXPECT_EQ(bytesReturned_, kPassThroughSenseOffset + 18);
  }
}

TEST_F(SgPassThroughTest, SenseCopyStopsAtSenseInfoLength) {
  answer_.status = 0x02;
  answer_.driver = 0x08;
  answer_.sense.assign(252, 0x5C);  // a drive with a lot to say
  for (const std::uint8_t room : {std::uint8_t{24}, std::uint8_t{8}}) {
    Fill(kTestUnitReady, SCSI_IOCTL_DATA_UNSPECIFIED, 0, nullptr);
    // A filler different from the sense bytes, so each byte of the area shows whether it was
    // written. With room for 8, byte 7 must become 0x5C and byte 8 must stay 0xCC.
    std::memset(block_.SenseBuffer, 0xCC, sizeof block_.SenseBuffer);
    block_.spt.SenseInfoLength = room;
    ASSERT_EQ(Send(), PassThroughResult::Done);
    EXPECT_EQ(block_.spt.SenseInfoLength, room);
    EXPECT_EQ(block_.SenseBuffer[room - 1], 0x5C);
    EXPECT_EQ(block_.SenseBuffer[room], 0xCC) << "written past SenseInfoLength " << int(room);
  }
}

TEST_F(SgPassThroughTest, GoodStatusLeavesTheSenseAreaAlone) {
  Fill(kTestUnitReady, SCSI_IOCTL_DATA_UNSPECIFIED, 0, nullptr);
  std::memset(block_.SenseBuffer, 0xCC, sizeof block_.SenseBuffer);
  // Both status and driver code are 0 here, so the bytes are to be ignored although the hook
  // reports 18 of them: the length becomes 0 and the area keeps its filler.
  answer_.sense.assign(18, 0x11);  // stale bytes a driver left behind
  ASSERT_EQ(Send(), PassThroughResult::Done);
  EXPECT_EQ(block_.SenseBuffer[0], 0xCC);
  EXPECT_EQ(block_.spt.SenseInfoLength, 0);
}

TEST_F(SgPassThroughTest, CommandsNotCarriedOutFailWithTheirCauseAndLeaveTheBlockAsItWas) {
  // Sense key 6 with code 0x29 reports a reset. It comes with host status 7, and the host status
  // has to win: the command counts as failed and the sense is not handed on as a drive's answer.
  const std::vector<std::uint8_t> sense = {0x70, 0, 0x06, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x29, 0};
  struct Case {
    const char* what;
    int rc;
    std::uint8_t status;
    std::uint16_t host;
    std::uint16_t driver;
    bool withSense;
    // Among these cases only EPERM gives Refused; the other errno values, and each bad host or
    // driver status, give Failed.
    PassThroughResult result;
    // Built from the errno when the ioctl itself fails, otherwise from the host and driver status
    // together, so the cause can still be told afterwards.
    std::uint32_t lastError;
  };
  const Case cases[] = {
      {"refused by the command filter", -EPERM, 0, 0, 0, false, PassThroughResult::Refused,
       ErrnoError(EPERM)},
      {"not an SG device", -ENOTTY, 0, 0, 0, false, PassThroughResult::Failed, ErrnoError(ENOTTY)},
      {"I/O error", -EIO, 0, 0, 0, false, PassThroughResult::Failed, ErrnoError(EIO)},
      {"no connection", 0, 0, 0x01, 0, false, PassThroughResult::Failed, SgStatusError(1, 0)},
      {"host time-out", 0, 0, 0x03, 0, false, PassThroughResult::Failed, SgStatusError(3, 0)},
      {"host error with sense", 0, 0x02, 0x07, 0x08, true, PassThroughResult::Failed,
       SgStatusError(7, 8)},
      {"driver time-out", 0, 0, 0, 0x06, false, PassThroughResult::Failed, SgStatusError(0, 6)},
      {"driver error", 0, 0, 0, 0x04, false, PassThroughResult::Failed, SgStatusError(0, 4)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fill(kInquiry, SCSI_IOCTL_DATA_IN, 96, data_);
    // Taken after Fill and before Send, because Send would write its answer into this same block.
    const PassThroughRequest before = block_;
    // Starts from an empty answer, so sense set for one case does not reach the next.
    answer_ = Answer{};
    answer_.rc = c.rc;
    answer_.status = c.status;
    answer_.host = c.host;
    answer_.driver = c.driver;
    if (c.withSense) answer_.sense = sense;
    EXPECT_EQ(Send(), c.result);
    EXPECT_EQ(lastError_, c.lastError);
    EXPECT_EQ(0, std::memcmp(&block_, &before, sizeof block_));
    EXPECT_EQ(bytesReturned_, 0u);
  }
}

// The drive answered, only not with GOOD: its status goes back for the session to judge.
TEST_F(SgPassThroughTest, StatusesOtherThanGoodComeBackAsTheDriveGaveThem) {
  struct Case {
    const char* what;
    std::uint8_t status;
    std::uint16_t driver;
    // Differs from the raw status in one case: 0x89 loses bits 0 and 7, which leaves 0x08, busy.
    std::uint8_t reported;
  };
  const Case cases[] = {
      {"busy", 0x08, 0, 0x08},
      {"reservation conflict", 0x18, 0, 0x18},
      {"check condition without sense", 0x02, 0x08, 0x02},
      {"vendor bits dropped", 0x89, 0, 0x08},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fill(kInquiry, SCSI_IOCTL_DATA_IN, 96, data_);
    std::memset(block_.SenseBuffer, 0xCC, sizeof block_.SenseBuffer);
    answer_ = Answer{};
    answer_.status = c.status;
    answer_.driver = c.driver;
    answer_.resid = 96;
    // Done means only that an answer came, and the last error is 0 with it; a caller has to look
    // at ScsiStatus to learn whether the command succeeded.
    EXPECT_EQ(Send(), PassThroughResult::Done);
    EXPECT_EQ(lastError_, 0u);
    EXPECT_EQ(block_.spt.ScsiStatus, c.reported);
    EXPECT_EQ(block_.spt.SenseInfoLength, 0);
    EXPECT_EQ(block_.SenseBuffer[0], 0xCC);  // nothing written where no sense came
  }
}

TEST_F(SgPassThroughTest, MalformedBlocksAreRejectedBeforeTheDeviceIsTouched) {
  struct Case {
    const char* what;
    // Damages one field of a block that is otherwise valid, so the rejection can only come from
    // that field.
    void (*spoil)(PassThroughRequest&);
  };
  // The two sense offsets test different mistakes. The first leaves 23 bytes up to the end of the
  // block. The second is so large that a 32-bit sum wraps: 0xFFFFFFF0 + 24 is 8, which would look
  // like a place inside the block.
  const Case cases[] = {
      {"Length", [](PassThroughRequest& b) { b.spt.Length = 44 + 1; }},
      {"no CDB", [](PassThroughRequest& b) { b.spt.CdbLength = 0; }},
      {"CDB longer than 16", [](PassThroughRequest& b) { b.spt.CdbLength = 17; }},
      {"direction code", [](PassThroughRequest& b) { b.spt.DataIn = 3; }},
      {"sense past the buffer",
       [](PassThroughRequest& b) { b.spt.SenseInfoOffset = sizeof(PassThroughRequest) - 23; }},
      {"sense offset wraps", [](PassThroughRequest& b) { b.spt.SenseInfoOffset = 0xFFFFFFF0u; }},
      {"no buffer for data", [](PassThroughRequest& b) { b.spt.DataBuffer = nullptr; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fill(kInquiry, SCSI_IOCTL_DATA_IN, 96, data_);
    c.spoil(block_);
    EXPECT_EQ(Send(), PassThroughResult::InvalidRequest);
  }
  // From here the block is valid and the call's own arguments are wrong: an input one byte shorter
  // than its header, no input at all, and an output with only 23 bytes after the sense offset. The
  // last two also pass no place for the returned length, which must be accepted.
  Fill(kInquiry, SCSI_IOCTL_DATA_IN, 96, data_);
  EXPECT_EQ(SgPassThrough(kernel_, kFd, &block_, sizeof(SCSI_PASS_THROUGH_DIRECT) - 1, &block_,
                          sizeof block_, &bytesReturned_),
            PassThroughResult::InvalidRequest);
  EXPECT_EQ(SgPassThrough(kernel_, kFd, nullptr, sizeof block_, &block_, sizeof block_, nullptr),
            PassThroughResult::InvalidRequest);
  EXPECT_EQ(SgPassThrough(kernel_, kFd, &block_, sizeof block_, &block_,
                          kPassThroughSenseOffset + 23, nullptr),
            PassThroughResult::InvalidRequest);
  // Counts over the whole test, so this one check covers each rejected call above.
  EXPECT_EQ(kernel_.ioctlCalls, 0);
}

TEST_F(SgPassThroughTest, SeparateOutputBufferReceivesTheAnswer) {
  Fill(kTestUnitReady, SCSI_IOCTL_DATA_UNSPECIFIED, 0, nullptr);
  const PassThroughRequest input = block_;
  // Starts zeroed, so the command bytes compared below can only be there because the request was
  // copied across along with the results.
  PassThroughRequest output{};
  answer_.status = 0x02;
  answer_.sense = {0x70, 0, 0x06, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x28, 0};
  ASSERT_EQ(
      SgPassThrough(kernel_, kFd, &block_, sizeof block_, &output, sizeof output, &bytesReturned_),
      PassThroughResult::Done);
  EXPECT_EQ(0, std::memcmp(&block_, &input, sizeof block_));
  EXPECT_EQ(output.spt.ScsiStatus, 0x02);
  EXPECT_EQ(0, std::memcmp(output.spt.Cdb, input.spt.Cdb, 12));
  EXPECT_EQ(output.SenseBuffer[12], 0x28);
}

}  // namespace
}  // namespace zelta::linux_os
