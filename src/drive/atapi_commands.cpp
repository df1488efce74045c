// The commands the tool sends, the readers of their outcome, and readiness and tray handling.

#include <algorithm>

#include "drive/atapi_device.h"
#include "drive/sense_data.h"
#include "platform/platform.h"

namespace zelta {

namespace {

// The media class is bit 4 of the class request. Its answer is a 4-byte header and a 4-byte event,
// hence 8 bytes; byte 5 is the media status, whose bit 0 means door or tray open.
constexpr std::uint8_t kMediaClass = 0x10;
constexpr std::uint32_t kMediaEventLength = 8;
constexpr std::uint32_t kMediaStatusByte = 5;
constexpr std::uint8_t kDoorOrTrayOpen = 0x01;
constexpr std::uint32_t kSelfTestResultLength = 12;

// Hi() and Lo() split a 16-bit CDB field, high byte first: 248 becomes 0x00 and 0xF8. Bits above
// 15 are dropped, so a length of 65536 would be sent as 0.
std::uint8_t Hi(std::uint32_t value) {
  return static_cast<std::uint8_t>((value >> 8) & 0xFF);
}
std::uint8_t Lo(std::uint32_t value) {
  return static_cast<std::uint8_t>(value & 0xFF);
}

}  // namespace

// The length goes out twice, in the CDB for the drive and to ExecuteCommand() for the transport,
// and the two must agree. Request type 2 asks for the one feature named by startingFeature.
bool AtapiDevice::GetConfiguration(std::uint8_t requestType, std::uint16_t startingFeature,
                                   std::uint32_t allocationLength, std::uint8_t control) {
  std::uint8_t cdb[12] = {0x46};
  cdb[1] = requestType & 0x03;
  cdb[2] = Hi(startingFeature);
  cdb[3] = Lo(startingFeature);
  cdb[7] = Hi(allocationLength);
  cdb[8] = Lo(allocationLength);
  cdb[9] = control;
  return ExecuteCommand(cdb, DataIn, allocationLength);
}

bool AtapiDevice::GetEventStatusNotification(std::uint8_t polled,
                                             std::uint8_t notificationClassRequest,
                                             std::uint32_t allocationLength, std::uint8_t control) {
  std::uint8_t cdb[12] = {0x4A};
  cdb[1] = polled & 0x01;
  cdb[4] = notificationClassRequest;
  cdb[7] = Hi(allocationLength);
  cdb[8] = Lo(allocationLength);
  cdb[9] = control;
  return ExecuteCommand(cdb, DataIn, allocationLength);
}

bool AtapiDevice::Inquiry(std::uint8_t cmdDt, std::uint8_t evpd, std::uint8_t pageCode,
                          std::uint8_t allocationLength, std::uint8_t control) {
  std::uint8_t cdb[12] = {0x12};
  cdb[1] = static_cast<std::uint8_t>(((cmdDt & 0x01) << 1) | (evpd & 0x01));
  cdb[2] = pageCode;
  cdb[4] = allocationLength;
  cdb[5] = control;
  return ExecuteCommand(cdb, DataIn, allocationLength);
}

// Page control fills the top two bits of byte 2 and the page code the lower six: control 1 with
// page 0x2A gives 0x6A.
bool AtapiDevice::ModeSense10(std::uint8_t dbd, std::uint8_t pageControl, std::uint8_t pageCode,
                              std::uint32_t allocationLength, std::uint8_t control) {
  std::uint8_t cdb[12] = {0x5A};
  cdb[1] = static_cast<std::uint8_t>((dbd & 0x01) << 3);
  cdb[2] = static_cast<std::uint8_t>(((pageControl & 0x03) << 6) | (pageCode & 0x3F));
  cdb[7] = Hi(allocationLength);
  cdb[8] = Lo(allocationLength);
  cdb[9] = control;
  return ExecuteCommand(cdb, DataIn, allocationLength);
}

// Byte 4 carries the tray action: loEj 1 with start 1 gives 0x03, which loads, and loEj 1 with
// start 0 gives 0x02, which ejects. With immed 0 the drive reports only once the action is over.
bool AtapiDevice::StartStopUnit(std::uint8_t immed, std::uint8_t powerCondition, std::uint8_t loEj,
                                std::uint8_t start) {
  std::uint8_t cdb[12] = {0x1B};
  cdb[1] = immed & 0x01;
  cdb[4] = static_cast<std::uint8_t>(((powerCondition & 0x0F) << 4) | ((loEj & 0x01) << 1) |
                                     (start & 0x01));
  return ExecuteCommand(cdb, NoData, 0);
}

bool AtapiDevice::TestUnitReady() {
  const std::uint8_t cdb[12] = {0x00};
  return ExecuteCommand(cdb, NoData, 0);
}

bool AtapiDevice::SendSelfTestRequest(std::uint8_t parameterLength) {
  std::uint8_t cdb[12] = {0xE6, 0x02};
  cdb[8] = parameterLength;
  return ExecuteCommand(cdb, DataOut, parameterLength);
}

// Unlike the other data-in commands, this CDB carries no length; only the transport is told to
// expect 12 bytes.
bool AtapiDevice::ReadSelfTestResult() {
  const std::uint8_t cdb[12] = {0xE6, 0x03};
  return ExecuteCommand(cdb, DataIn, kSelfTestResultLength);
}

bool AtapiDevice::SenseIs(std::uint8_t senseKey, std::uint8_t asc) const {
  return LastResult().senseKey == senseKey && LastResult().asc == asc;
}

bool AtapiDevice::SenseKeyIs(std::uint8_t senseKey) const {
  return LastResult().senseKey == senseKey;
}

// The index is 64 bits wide so that an offset near the top of the 32-bit range cannot wrap back
// into the buffer. Bytes 00 01 02 03 give 66051. The bound here is the whole buffer, not
// AnswerLength() as in DataByte().
std::int32_t AtapiDevice::BigEndian32At(std::uint32_t offset) const {
  std::uint32_t value = 0;
  for (std::uint32_t i = 0; i < 4; ++i) {
    const std::uint64_t at = static_cast<std::uint64_t>(offset) + i;
    const std::uint8_t byte = at < kBufferSize ? transport.ReadBuffer()[at] : 0;
    value = (value << 8) | byte;
  }
  return static_cast<std::int32_t>(value);
}

std::uint8_t AtapiDevice::DataByte(std::uint32_t offset) const {
  return offset < AnswerLength() ? transport.ReadBuffer()[offset] : 0;
}

// A drive may hold several unit attentions and gives up one per command, so it is asked until it
// succeeds or reports another sense key, which is left in LastResult().
void AtapiDevice::ClearUnitAttention() {
  for (int attempt = 0; attempt < kMaxUnitAttentionAttempts; ++attempt) {
    if (TestUnitReady()) return;
    if (!SenseKeyIs(kSenseUnitAttention)) return;
  }
}

// Waits while the drive reports that it is becoming ready or has a unit attention. Any other
// answer ends the wait, a missing medium included, so true means only that time did not run out.
// With 30 seconds and a poll each 300 ms, pollLimit is 30 * 1000 / 300 = 100.
bool AtapiDevice::WaitReady(std::int32_t seconds) {
  // Without a counter the stopwatch cannot end the wait; the polls that fit into it do.
  const std::int64_t pollLimit = std::max<std::int64_t>(
      1, static_cast<std::int64_t>(seconds) * 1000 / static_cast<std::int64_t>(kReadinessPollMs));
  std::int64_t notReadyPolls = 0;
  bool timedOut = false;

  readinessTimer.Start(true);
  for (;;) {
    TestUnitReady();
    if (!SenseIs(kSenseNotReady, kAscNotReady) && !SenseKeyIs(kSenseUnitAttention)) break;
    ++notReadyPolls;
    const bool outOfTime = readinessTimer.NoCounter()
                               ? notReadyPolls >= pollLimit
                               : readinessTimer.SecondsSinceStart() >= seconds;
    if (outOfTime) {
      timedOut = true;
      break;
    }
    Os().Sleep(kReadinessPollMs);
  }
  // Asked once more so that LastResult() holds the drive's present state, also after a timeout;
  // IsMediumAbsent() reads its sense from this command.
  TestUnitReady();
  readinessTimer.Stop();
  return !timedOut;
}

bool AtapiDevice::IsMediumAbsent() {
  WaitReady(kReadinessLimitSeconds);
  return SenseIs(kSenseNotReady, kAscMediumNotPresent);
}

bool AtapiDevice::IsTrayOpen() {
  if (!GetEventStatusNotification(1, kMediaClass, kMediaEventLength, 0)) return false;
  return (DataByte(kMediaStatusByte) & kDoorOrTrayOpen) != 0;
}

// Not the opposite of IsTrayOpen(): when the drive does not answer the query, both return false.
bool AtapiDevice::IsTrayClosed() {
  if (!GetEventStatusNotification(1, kMediaClass, kMediaEventLength, 0)) return false;
  return (DataByte(kMediaStatusByte) & kDoorOrTrayOpen) == 0;
}

bool AtapiDevice::LoadTray() {
  return StartStopUnit(0, 0, 1, 1);
}

bool AtapiDevice::EjectTray() {
  return StartStopUnit(0, 0, 1, 0);
}

}  // namespace zelta
