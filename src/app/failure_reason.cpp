/*
 * Builds the reason a step failed from what the drive or the system answered, and tells it as
 * sentences or as JSON. ReasonFromCommand, VerdictReason and ShortAnswerReason fill in a
 * FailureReason, whose kind then decides which of its other fields are used. ReasonText joins what
 * the step left undone, from StepWords, to the words and codes from AnswerOf. ReasonJson gives the
 * fields as separate values and adds the same text.
 */
#include "app/failure_reason.h"

#include <cctype>
#include <cstdio>

#include "drive/command_outcome.h"
#include "drive/sense_data.h"
#include "platform/system_error.h"

namespace zelta {

namespace {

const char* KindName(ReasonKind kind) {
  switch (kind) {
    case ReasonKind::DriveAnswer:
      return "drive-answer";
    case ReasonKind::DriveStatus:
      return "drive-status";
    case ReasonKind::SystemError:
      return "system-error";
    case ReasonKind::TimeOut:
      return "time-out";
    case ReasonKind::NoCompletion:
      return "no-completion";
    case ReasonKind::Verdict:
      return "verdict";
    case ReasonKind::ShortAnswer:
      return "short-answer";
  }
  return "unknown";
}

// The mask keeps one byte, so the text has two digits and fits the buffer: 8 gives "08".
std::string Hex2(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "%02X", value & 0xFFu);
  return text;
}

// Every reason reads as plain sentences: what happened in words, then the codes that say it
// exactly in brackets. A new kind of reason adds its words and its codes here.
struct Answer {
  std::string words;  // lower case, without the final stop
  std::string codes;  // empty when the words say it all
};

Answer StatusAnswer(std::uint8_t status) {
  const std::string codes = "status " + Hex2(status);
  if (status == kScsiBusy) return {"the drive was busy", codes};
  if (status == kScsiReservationConflict)
    return {"the drive is reserved by another program", codes};
  // A reason from ReasonFromCommand comes here with a check condition only when the result's
  // status was not 2 or its sense key was 0; otherwise its kind is DriveAnswer and the sense
  // itself is told.
  if (status == kScsiCheckCondition)
    return {"the drive reported an error without saying which", codes};
  return {"the drive answered with an unknown status", codes};
}

Answer AnswerOf(const FailureReason& r) {
  switch (r.kind) {
    case ReasonKind::DriveAnswer:
      // A unit attention says nothing of the test: the drive told of an event before it.
      if (r.senseKey == kSenseUnitAttention) {
        return {"the drive reported a unit attention instead of the result: " +
                    SenseMeaning(r.senseKey, r.asc, r.ascq),
                "sense " + SenseCode(r.senseKey, r.asc, r.ascq)};
      }
      return {"the drive reported " + SenseMeaning(r.senseKey, r.asc, r.ascq),
              "sense " + SenseCode(r.senseKey, r.asc, r.ascq)};
    case ReasonKind::DriveStatus:
      return StatusAnswer(r.scsiStatus);
    case ReasonKind::SystemError:
      return {"the system could not carry the command out",
              "error " + SystemErrorText(r.systemError)};
    case ReasonKind::TimeOut:
      return {"the drive did not answer in time", ""};
    case ReasonKind::NoCompletion:
      return {"the command did not complete", ""};
    case ReasonKind::Verdict:
      // A byte of 0 gets no brackets; 0x81 ends the sentence with "(result 81)".
      return {"the drive reported that the test failed",
              r.resultByte == 0 ? "" : "result " + Hex2(r.resultByte)};
    case ReasonKind::ShortAnswer:
      return {"the drive's result was too short to read", ""};
  }
  return {"the reason is unknown", ""};
}

// What the step did not do, when it was not the self-test itself.
const char* StepWords(FailedStep step) {
  switch (step) {
    case FailedStep::TrayOut:
      return "the tray did not come out";
    case FailedStep::TrayIn:
      return "the tray did not go in";
    case FailedStep::ResultRead:
      return "the result could not be read";
    // For these two the answer alone tells what failed, and the null return makes ReasonText leave
    // the step's sentence out.
    case FailedStep::SelfTestCommand:
    case FailedStep::Verdict:
      break;
  }
  return nullptr;
}

std::string Sentence(const std::string& words, const std::string& codes = "") {
  std::string sentence = words;
  // The words passed in begin with a plain ASCII letter. New words must do so too, because toupper
  // is not defined for a negative char.
  if (!sentence.empty()) sentence[0] = static_cast<char>(std::toupper(sentence[0]));
  if (!codes.empty()) sentence += " (" + codes + ")";
  return sentence + ".";
}

}  // namespace

FailureReason ReasonFromCommand(FailedStep step, const CommandResult& result) {
  FailureReason reason;
  reason.step = step;
  // The status and the system's error are kept whatever kind is chosen below, while the sense
  // fields are filled only for DriveAnswer and otherwise stay 0.
  reason.scsiStatus = result.scsiStatus;
  reason.systemError = result.systemError;
  // The first match wins, so the order ranks the causes: a time-out hides sense data, sense data
  // hides a system error, and a system error hides the status byte. A busy status together with
  // system error 5 is therefore a SystemError. NoCompletion is left for a result in which none of
  // these tells anything.
  if (result.timedOut) {
    reason.kind = ReasonKind::TimeOut;
  } else if (result.status == 2 && result.senseKey != 0) {
    reason.kind = ReasonKind::DriveAnswer;
    reason.senseKey = result.senseKey;
    reason.asc = result.asc;
    reason.ascq = result.ascq;
  } else if (result.systemError != 0) {
    reason.kind = ReasonKind::SystemError;
  } else if (result.scsiStatus != kScsiGood) {
    reason.kind = ReasonKind::DriveStatus;
  } else {
    reason.kind = ReasonKind::NoCompletion;
  }
  return reason;
}

FailureReason VerdictReason(std::uint8_t resultByte) {
  FailureReason reason;
  reason.step = FailedStep::Verdict;
  reason.kind = ReasonKind::Verdict;
  reason.resultByte = resultByte;
  return reason;
}

// The step is ResultRead, so ReasonText gives two sentences: "The result could not be read. The
// drive's result was too short to read."
FailureReason ShortAnswerReason() {
  FailureReason reason;
  reason.step = FailedStep::ResultRead;
  reason.kind = ReasonKind::ShortAnswer;
  return reason;
}

const char* StepName(FailedStep step) {
  switch (step) {
    case FailedStep::TrayOut:
      return "tray-out";
    case FailedStep::TrayIn:
      return "tray-in";
    case FailedStep::SelfTestCommand:
      return "self-test";
    case FailedStep::ResultRead:
      return "result-read";
    case FailedStep::Verdict:
      return "verdict";
  }
  return "unknown";
}

std::string ReasonText(const FailureReason& reason) {
  const Answer answer = AnswerOf(reason);
  const char* step = StepWords(reason.step);
  const std::string said = Sentence(answer.words, answer.codes);
  // The step comes first, then the answer: TrayIn with a time-out reads "The tray did not go in.
  // The drive did not answer in time."
  return step == nullptr ? said : Sentence(step) + " " + said;
}

nlohmann::ordered_json ReasonJson(const FailureReason& reason) {
  nlohmann::ordered_json json = {{"step", StepName(reason.step)}, {"kind", KindName(reason.kind)}};
  // Only the fields that belong to the kind are written, so a reader must look at "kind" before it
  // expects them. TimeOut, NoCompletion and ShortAnswer have none beyond the step, the kind and
  // the text.
  if (reason.kind == ReasonKind::DriveAnswer) {
    json["sense"] = SenseCode(reason.senseKey, reason.asc, reason.ascq);
    json["meaning"] = SenseMeaning(reason.senseKey, reason.asc, reason.ascq);
  } else if (reason.kind == ReasonKind::SystemError) {
    json["systemError"] = reason.systemError;
  } else if (reason.kind == ReasonKind::DriveStatus) {
    json["scsiStatus"] = reason.scsiStatus;
  } else if (reason.kind == ReasonKind::Verdict) {
    // Written as a number and even when it is 0, unlike in the text: 0x81 is 129 here, beside
    // "result 81" in the sentence.
    json["resultByte"] = reason.resultByte;
  }
  json["text"] = ReasonText(reason);
  return json;
}

}  // namespace zelta
