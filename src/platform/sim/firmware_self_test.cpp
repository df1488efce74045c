// The KALDOR's vendor self-test exchange: 0xE6/0x02 runs one test, 0xE6/0x03 reads its result.

#include "platform/sim/firmware_codes.h"
#include "platform/sim/firmware_drive.h"

namespace zelta::sim {

using namespace firmware;

FirmwareDrive::Reply FirmwareDrive::SelfTest(const DriveRequest& request) {
  switch (request.cdb[1]) {
    case kSelfTestRequest:
      return SelfTestRequest(request);
    case kSelfTestResult:
      return SelfTestResult(request);
    default:
      return Check(kIllegalRequest, kAscInvalidFieldInCdb);
  }
}

// Checks the 12-byte packet, runs the named test and stores the verdict that SelfTestResult later
// reads. The malformed refusals share one reply and leave no result behind.
FirmwareDrive::Reply FirmwareDrive::SelfTestRequest(const DriveRequest& request) {
  // A new request discards the last result, also when it is refused.
  lastTest_.reset();
  Reply malformed = Check(kIllegalRequest, kAscInvalidFieldInParameters);
  if (Be16(request.cdb, 7) != kSelfTestPacketLength || request.data == nullptr ||
      request.length < kSelfTestPacketLength) {
    return malformed;
  }
  const std::uint8_t* packet = request.data;
  if (packet[0] != 0x00 || packet[1] != 0x0A || packet[2] != 0x00 || packet[3] != 0x00) {
    return malformed;
  }
  // Bytes 4 to 11 hold one flag per test, and exactly one must be 1: byte 6 set to 1 selects test
  // 2. A flag past the last known test is refused after the loop.
  int test = -1;
  for (int i = 0; i < 8; ++i) {
    const std::uint8_t flag = packet[4 + i];
    if (flag == 0) continue;
    if (flag != 1 || test >= 0) return malformed;
    test = i;
  }
  if (test < 0 || test >= kSelfTestCount) return malformed;
  const auto index = static_cast<std::size_t>(test);
  if (!config_.offered[index]) return malformed;

  const double seconds = config_.testSeconds[index];
  // A jam fails a tray test whatever the failing list says. A test that is only listed as failing
  // still moves the tray.
  bool passed = !config_.failing[index];
  if (test == kTestTrayIn) {
    if (config_.loadJammed) {
      passed = false;
    } else if (trayOpen_) {
      Load(request.now, seconds, true);
    }
  } else if (test == kTestTrayOut) {
    if (config_.ejectJammed) {
      passed = false;
    } else if (!trayOpen_) {
      Eject();
    }
  }
  ++runs_[index];
  lastTest_ = test;
  lastTestPassed_ = passed;
  // A failed test is also answered with Good; the verdict shows only in the result packet.
  return Reply{DriveAnswer::Good(kSelfTestPacketLength, seconds), {}, 0};
}

FirmwareDrive::Reply FirmwareDrive::SelfTestResult(const DriveRequest& /*request*/) {
  if (!lastTest_) return Check(kIllegalRequest, kAscSequenceError);
  // The command carries no allocation length: the packet is always 12 bytes.
  std::vector<std::uint8_t> data(kSelfTestPacketLength, 0);
  data[1] = 0x0A;
  // A failed test leaves its flag at 0, so the packet does not tell which test failed. Reading
  // does not clear the result.
  data[4 + static_cast<std::size_t>(*lastTest_)] = lastTestPassed_ ? 1 : 0;
  return Data(std::move(data), kSelfTestPacketLength);
}

}  // namespace zelta::sim
