// Why an item did not pass, as operators read it: the step, the drive's answer with its meaning
// from the sense table, or the system's error, or a time-out.

#include "app/failure_reason.h"

#include <gtest/gtest.h>

#include "drive/sense_data.h"
#include "platform/system_error.h"

namespace zelta::testing {
namespace {

// A command the drive answered with sense data: SCSI status 0x02 is CHECK CONDITION, the status
// that announces it. The three codes then decide the text.
CommandResult Answered(std::uint8_t key, std::uint8_t asc, std::uint8_t ascq) {
  CommandResult result;
  result.status = 2;
  result.scsiStatus = 0x02;
  result.senseKey = key;
  result.asc = asc;
  result.ascq = ascq;
  return result;
}

// Compares whole sentences, so spacing and punctuation count too. The tray and result-read steps
// put a sentence of their own in front, while the self-test step adds none. Sense codes print in
// hex, the key as one digit and the other two padded to two, so 4, 0x53, 0x00 reads 4/53/00.
TEST(FailureReason, TextsNameTheStepAndTheAnswer) {
  // This result and the next two each set a single field, so each reaches a different explanation
  // without sense data. A CommandResult with nothing set gets the general "did not complete" text.
  CommandResult timedOut;
  timedOut.timedOut = true;
  CommandResult refused;
  refused.systemError = ErrnoError(1);
  CommandResult busy;
  // 0x08 is the SCSI BUSY status; it comes without sense data, so the text quotes the status
  // itself.
  busy.scsiStatus = 0x08;
  const struct {
    FailureReason reason;
    const char* text;
  } cases[] = {
      {ReasonFromCommand(FailedStep::SelfTestCommand, Answered(4, 0x40, 0x81)),
       "The drive reported diagnostic failure on component 81 (sense 4/40/81)."},
      {ReasonFromCommand(FailedStep::TrayOut, Answered(4, 0x53, 0x00)),
       "The tray did not come out. The drive reported media load or eject failed (sense 4/53/00)."},
      {ReasonFromCommand(FailedStep::TrayIn, Answered(2, 0x3A, 0x02)),
       "The tray did not go in. The drive reported medium not present, tray open (sense 2/3A/02)."},
      {ReasonFromCommand(FailedStep::SelfTestCommand, Answered(6, 0x28, 0x00)),
       "The drive reported a unit attention instead of the result: not ready to ready change, "
       "medium may have changed (sense 6/28/00)."},
      {ReasonFromCommand(FailedStep::ResultRead, Answered(5, 0x2C, 0x00)),
       "The result could not be read. The drive reported command sequence error (sense 5/2C/00)."},
      // A code the table does not know falls back to the sense key's name.
      {ReasonFromCommand(FailedStep::SelfTestCommand, Answered(0xB, 0xC4, 0x07)),
       "The drive reported aborted command (sense B/C4/07)."},
      {ReasonFromCommand(FailedStep::SelfTestCommand, timedOut),
       "The drive did not answer in time."},
      {ReasonFromCommand(FailedStep::SelfTestCommand, refused),
       "The system could not carry the command out (error errno=1)."},
      {ReasonFromCommand(FailedStep::ResultRead, busy),
       "The result could not be read. The drive was busy (status 08)."},
      {ReasonFromCommand(FailedStep::SelfTestCommand, CommandResult{}),
       "The command did not complete."},
      {VerdictReason(0), "The drive reported that the test failed."},
      {VerdictReason(2), "The drive reported that the test failed (result 02)."},
      {ShortAnswerReason(),
       "The result could not be read. The drive's result was too short to read."},
  };
  for (const auto& c : cases) EXPECT_EQ(ReasonText(c.reason), c.text);
}

// The JSON holds the same reason in separate fields, so a reader needn't parse the sentence: the
// sense code stands there without its brackets, and the meaning without the words around it.
TEST(FailureReason, JsonCarriesTheCodesBesideTheText) {
  const auto json =
      ReasonJson(ReasonFromCommand(FailedStep::SelfTestCommand, Answered(4, 0x40, 0x81)));
  EXPECT_EQ(json.at("step"), "self-test");
  EXPECT_EQ(json.at("kind"), "drive-answer");
  EXPECT_EQ(json.at("sense"), "4/40/81");
  EXPECT_EQ(json.at("meaning"), "diagnostic failure on component 81");
  EXPECT_EQ(json.at("text"),
            "The drive reported diagnostic failure on component 81 (sense 4/40/81).");
  // A result byte of 0 is still written here, although the sentence for it leaves the number out;
  // zero must not be taken for a missing value.
  EXPECT_EQ(ReasonJson(VerdictReason(0)).at("resultByte"), 0);
}

TEST(SenseMeaning, QualifierRangesAndKeyNames) {
  // For 40 with a high qualifier, the qualifier is itself the component number and goes into the
  // text in hex. The 81 used above and the FF here both take this path, while 00 has a fixed
  // meaning of its own.
  EXPECT_EQ(SenseMeaning(4, 0x40, 0xFF), "diagnostic failure on component FF");
  EXPECT_EQ(SenseMeaning(4, 0x40, 0x00), "RAM failure");
  // 40/01..7F are not components: the key's name stands.
  EXPECT_EQ(SenseMeaning(4, 0x40, 0x10), "hardware error");
  EXPECT_EQ(SenseMeaning(2, 0x04, 0x01), "logical unit is in process of becoming ready");
  // No entry matches EE/EE, so the name of key F is returned; even an unknown code yields some
  // text.
  EXPECT_EQ(SenseMeaning(0xF, 0xEE, 0xEE), "reserved");
  // Only the low four bits of the key count: 0x14 prints as 4. The other two codes keep their
  // leading zero.
  EXPECT_EQ(SenseCode(0x14, 0x0A, 0x0B), "4/0A/0B");
}

}  // namespace
}  // namespace zelta::testing
