#pragma once
// How a command ended, decided once for every transport: from what the transport reported, the
// drive's status byte, its sense data and the time the command took.

#include <cstddef>
#include <cstdint>

#include "drive/drive_types.h"

namespace zelta {

// SCSI status bytes.
inline constexpr std::uint8_t kScsiGood = 0x00;
inline constexpr std::uint8_t kScsiCheckCondition = 0x02;
inline constexpr std::uint8_t kScsiBusy = 0x08;
inline constexpr std::uint8_t kScsiReservationConflict = 0x18;

// What one transport saw of one command.
struct TransportReport {
  // The request reached the drive and came back with a status byte. False when the system or the
  // host adapter could not carry it out (or it was still pending when the wait ended).
  bool completed = false;
  std::uint8_t scsiStatus = kScsiGood;
  const std::uint8_t* sense = nullptr;  // may be null
  std::size_t senseLength = 0;          // bytes of sense that may be read
  std::uint32_t transferred = 0;        // as the transport reports it
  std::uint32_t systemError = 0;        // the system's last error when it failed the request
};

// The one rule: success needs a completed request, GOOD status, no sense key and no time-out.
// A failure counts as the drive's answer (status 2) only with a sense key; BUSY, RESERVATION
// CONFLICT, a check condition without sense, a transport failure and a time-out give status 0.
CommandResult DecideOutcome(const std::uint8_t cdb[12], const TransportReport& report,
                            std::uint32_t requestedLength, double elapsedSeconds,
                            std::uint32_t timeoutSeconds);

}  // namespace zelta
