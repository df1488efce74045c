// The one rule that turns what a transport saw into a command's outcome, and the sense decoder
// under it.

#include "drive/command_outcome.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drive/sense_data.h"

namespace zelta {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Byte 4 is the allocation length, 0x60 = 96, the same length the tests pass to DecideOutcome as
// the request. The bytes not listed are zero.
const std::uint8_t kInquiry[12] = {0x12, 0, 0, 0, 0x60};

Bytes FixedSense(std::uint8_t key, std::uint8_t asc, std::uint8_t ascq) {
  Bytes sense(18, 0);
  sense[0] = 0xF0;  // current, with the VALID bit
  sense[2] = key;
  // The additional length counts the bytes after byte 7: 10 of them make up the 18 bytes of the
  // buffer.
  sense[7] = 10;
  sense[12] = asc;
  sense[13] = ascq;
  return sense;
}

Bytes DescriptorSense(std::uint8_t key, std::uint8_t asc, std::uint8_t ascq) {
  // Descriptor format keeps the key and both codes in bytes 1 to 3, where the fixed format has
  // them in bytes 2, 12 and 13. The last byte, the additional length, is 0: no descriptors follow.
  return {0x72, key, asc, ascq, 0, 0, 0, 0};
}

// One report from a transport and the result it must give. The expected status is 1 for success, 2
// when a completed command in time brought sense with a key, and 0 for the rest: busy, reservation
// conflict, check condition without sense, time-out or a failed request.
struct OutcomeCase {
  const char* name;
  bool completed;
  std::uint8_t scsiStatus;
  Bytes sense;
  double elapsed;
  std::uint32_t systemError;
  // expected
  std::uint8_t status;
  // Decoded sense is expected even where the status is 0: TimeOutWithSense still reports 4/44/00,
  // so the details survive a time-out or a failed request.
  std::uint8_t senseKey, asc, ascq;
  // 64 only in rows with status 1. In the others the count must be 0, although the transport
  // reports 64 moved in every row.
  std::uint32_t transferLength;
  bool timedOut;
};

// 96 asked for, 64 reported moved; the time-out is 100 s.
const OutcomeCase kCases[] = {
    {"Good", true, kScsiGood, {}, 1.0, 0, 1, 0, 0, 0, 64, false},
    {"CheckConditionFixedSense", true, kScsiCheckCondition, FixedSense(2, 0x3A, 0x01), 1.0, 0, 2, 2,
     0x3A, 0x01, 0, false},
    {"CheckConditionDescriptorSense", true, kScsiCheckCondition, DescriptorSense(6, 0x29, 0x02),
     1.0, 0, 2, 6, 0x29, 0x02, 0, false},
    {"CheckConditionWithoutSense", true, kScsiCheckCondition, {}, 1.0, 0, 0, 0, 0, 0, 0, false},
    {"Busy", true, kScsiBusy, {}, 1.0, 0, 0, 0, 0, 0, 0, false},
    {"ReservationConflict", true, kScsiReservationConflict, {}, 1.0, 0, 0, 0, 0, 0, 0, false},
    {"TransportFailure", false, kScsiGood, {}, 1.0, 1117, 0, 0, 0, 0, 0, false},
    // A failed request's sense area says nothing of the drive's answer.
    {"TransportFailureWithSense", false, kScsiCheckCondition, FixedSense(2, 0x04, 0), 1.0, 5, 0, 2,
     0x04, 0, 0, false},
    {"TimeOut", true, kScsiGood, {}, 100.5, 0, 0, 0, 0, 0, 0, true},
    // Only a command that took longer than its time-out timed out.
    {"ElapsedEqualsTheTimeOut", true, kScsiGood, {}, 100.0, 0, 1, 0, 0, 0, 64, false},
    {"TimeOutWithSense", true, kScsiCheckCondition, FixedSense(4, 0x44, 0), 100.5, 0, 0, 4, 0x44, 0,
     0, true},
    // Sense with a key counts against the command even where the system reports GOOD.
    {"GoodWithSenseKey", true, kScsiGood, FixedSense(1, 0x17, 0), 1.0, 0, 2, 1, 0x17, 0, 0, false},
    {"GoodWithEmptySense", true, kScsiGood, FixedSense(0, 0, 0), 1.0, 0, 1, 0, 0, 0, 64, false},
    {"VendorBitsOfTheStatusIgnored", true, 0x81, {}, 1.0, 0, 1, 0, 0, 0, 64, false},
};

class Outcome : public ::testing::TestWithParam<OutcomeCase> {};

TEST_P(Outcome, DecidedFromTransportStatusAndSense) {
  const OutcomeCase& c = GetParam();
  TransportReport report;
  report.completed = c.completed;
  report.scsiStatus = c.scsiStatus;
  // An empty row stands for a transport that delivered no sense, passed as a null pointer with
  // length 0.
  report.sense = c.sense.empty() ? nullptr : c.sense.data();
  report.senseLength = c.sense.size();
  report.transferred = 64;
  report.systemError = c.systemError;

  // The 100 is the time-out in seconds that elapsed is held against: 100.0 is still in time, 100.5
  // is not.
  const CommandResult r = DecideOutcome(kInquiry, report, 96, c.elapsed, 100);
  EXPECT_EQ(r.status, c.status);
  EXPECT_EQ(r.senseKey, c.senseKey);
  EXPECT_EQ(r.asc, c.asc);
  EXPECT_EQ(r.ascq, c.ascq);
  EXPECT_EQ(r.transferLength, c.transferLength);
  EXPECT_EQ(r.timedOut, c.timedOut);
  EXPECT_EQ(r.elapsedSeconds, c.elapsed);
  EXPECT_EQ(r.systemError, c.systemError);
  // The mask drops bits 0 and 7 of the status byte: 0x81 & 0x7E = 0, which is GOOD, while check
  // condition, 0x02, passes unchanged. A request that did not complete must report 0, even in the
  // row that hands in a check condition.
  EXPECT_EQ(r.scsiStatus, c.completed ? (c.scsiStatus & 0x7E) : 0);
  EXPECT_EQ(r.cdb[0], 0x12);
  EXPECT_EQ(r.cdb[4], 0x60);
}

// The row's name becomes part of the test's name, so it must be unique in the table and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Table, Outcome, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(OutcomeTest, TransferCountAboveTheRequestIsNotBelieved) {
  TransportReport report;
  report.completed = true;
  report.transferred = 4096;
  // The count is cut to the 96 bytes asked for, so a caller that trusts transferLength does not
  // read past its buffer.
  EXPECT_EQ(DecideOutcome(kInquiry, report, 96, 0.0, 100).transferLength, 96u);
}

struct SenseCase {
  const char* name;
  Bytes bytes;
  // Kept apart from bytes.size() so that a row can hold codes the decoder must not see. With
  // length 13, index 12 (the ASC) is readable and index 13 (the ASCQ) is not, so the ASCQ reads 0.
  std::size_t length;  // bytes that may be read; the rest of `bytes` is out of bounds
  // valid tells whether the response code was recognised, not whether the fields arrived: one byte
  // 0x70 is valid with key 0.
  bool valid, descriptor, deferred;
  // The key is the low four bits of its byte: 0x52 in FixedCurrent gives 2.
  std::uint8_t key, asc, ascq;
};

const SenseCase kSenseCases[] = {
    {"FixedCurrent",
     {0x70, 0, 0x52, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x24, 0x01},
     14,
     true,
     false,
     false,
     2,
     0x24,
     0x01},
    {"FixedDeferredWithValidBit",
     {0xF1, 0, 0x03, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x11, 0x05},
     14,
     true,
     false,
     true,
     3,
     0x11,
     0x05},
    {"DescriptorCurrent", {0x72, 0x05, 0x20, 0x00, 0, 0, 0, 0}, 8, true, true, false, 5, 0x20, 0},
    {"DescriptorDeferred", {0x73, 0x06, 0x28, 0x01}, 4, true, true, true, 6, 0x28, 0x01},
    // Fields past what arrived read 0, even when the buffer holds more.
    {"FixedCutBeforeTheCodes",
     {0x70, 0, 0x02, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x3A, 0x01},
     12,
     true,
     false,
     false,
     2,
     0,
     0},
    {"FixedCutInsideTheCodes",
     {0x70, 0, 0x02, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x3A, 0x01},
     13,
     true,
     false,
     false,
     2,
     0x3A,
     0},
    {"DescriptorCutAfterTheKey", {0x72, 0x02, 0x3A, 0x01}, 2, true, true, false, 2, 0, 0},
    {"OnlyTheResponseCode", {0x70, 0xFF, 0xFF}, 1, true, false, false, 0, 0, 0},
    {"UnknownResponseCode",
     {0x7F, 0, 0x02, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x3A, 0},
     14,
     false,
     false,
     false,
     0,
     0,
     0},
    {"NothingWritten", Bytes(24, 0), 24, false, false, false, 0, 0, 0},
    {"Empty", {}, 0, false, false, false, 0, 0, 0},
};

class Sense : public ::testing::TestWithParam<SenseCase> {};

TEST_P(Sense, DecodedWithinTheBytesThatArrived) {
  const SenseCase& c = GetParam();
  // The length comes from the row, not from the vector, which is what makes the cut rows work. The
  // empty row also checks that a null pointer with length 0 is accepted.
  const SenseData d = DecodeSense(c.bytes.empty() ? nullptr : c.bytes.data(), c.length);
  EXPECT_EQ(d.valid, c.valid);
  EXPECT_EQ(d.descriptor, c.descriptor);
  EXPECT_EQ(d.deferred, c.deferred);
  EXPECT_EQ(d.senseKey, c.key);
  EXPECT_EQ(d.asc, c.asc);
  EXPECT_EQ(d.ascq, c.ascq);
}

INSTANTIATE_TEST_SUITE_P(Formats, Sense, ::testing::ValuesIn(kSenseCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zelta
