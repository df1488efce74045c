#pragma once
// Why an item did not pass: the step that failed and what the drive or the system answered.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "drive/drive_types.h"

namespace zelta {

enum class FailedStep { TrayOut, TrayIn, SelfTestCommand, ResultRead, Verdict };

enum class ReasonKind {
  DriveAnswer,   // sense data
  DriveStatus,   // a status byte without sense (busy, reservation conflict, ...)
  SystemError,   // the system or the host adapter did not carry the command out
  TimeOut,       // no answer within the command time-out
  NoCompletion,  // the command did not complete and nothing tells why
  Verdict,       // the drive ran the test and reported it failed
  ShortAnswer,   // the result arrived too short to hold the test's byte
};

struct FailureReason {
  FailedStep step = FailedStep::Verdict;
  ReasonKind kind = ReasonKind::Verdict;
  std::uint8_t senseKey = 0;
  std::uint8_t asc = 0;
  std::uint8_t ascq = 0;
  std::uint8_t scsiStatus = 0;
  std::uint32_t systemError = 0;
  std::uint8_t resultByte = 0;  // with Verdict: what the drive put in the test's byte
};

// From the outcome of the command that failed at that step.
FailureReason ReasonFromCommand(FailedStep step, const CommandResult& result);
FailureReason VerdictReason(std::uint8_t resultByte);
FailureReason ShortAnswerReason();

// Plain sentences for people, the codes in brackets: "The drive reported diagnostic failure on
// component 81 (sense 4/40/81)."; steps other than the self-test itself come first ("The tray did
// not come out. The drive reported ...").
std::string ReasonText(const FailureReason& reason);
// "tray-out", "tray-in", "self-test", "result-read", "verdict".
const char* StepName(FailedStep step);
// The reason for JSON: step, kind, the sense or the system's error, and the text.
nlohmann::ordered_json ReasonJson(const FailureReason& reason);

}  // namespace zelta
