#include "drive/command_outcome.h"

#include <algorithm>

#include "drive/sense_data.h"

namespace zelta {

namespace {

// Bits 0, 6 and 7 were vendor-specific in older standards; bit 6 now belongs to TASK ABORTED.
constexpr std::uint8_t kStatusMask = 0x7E;

}  // namespace

CommandResult DecideOutcome(const std::uint8_t cdb[12], const TransportReport& report,
                            std::uint32_t requestedLength, double elapsedSeconds,
                            std::uint32_t timeoutSeconds) {
  CommandResult result;
  std::copy_n(cdb, 12, result.cdb.begin());
  result.elapsedSeconds = elapsedSeconds;
  result.timedOut = elapsedSeconds > static_cast<double>(timeoutSeconds);
  result.systemError = report.systemError;

  const SenseData sense = DecodeSense(report.sense, report.senseLength);
  result.senseKey = sense.senseKey;
  result.asc = sense.asc;
  result.ascq = sense.ascq;

  const std::uint8_t status = report.scsiStatus & kStatusMask;
  result.scsiStatus = report.completed ? status : kScsiGood;
  // Sense stands for the drive's answer after a check condition, and also where a system reports
  // GOOD alongside it, since a sense key means the command did not do what it was asked.
  const bool statusCarriesSense = status == kScsiCheckCondition || status == kScsiGood;

  if (report.completed && status == kScsiGood && sense.senseKey == 0 && !result.timedOut) {
    // No system moves more than it was asked for; a count above that is not believed.
    result.transferLength = std::min(report.transferred, requestedLength);
    result.status = 1;
  } else {
    result.transferLength = 0;
    result.status =
        report.completed && statusCarriesSense && sense.senseKey != 0 && !result.timedOut ? 2 : 0;
  }
  return result;
}

}  // namespace zelta
