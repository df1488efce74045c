/*
 * Turns short calls into command blocks and runs them on the simulated drive against a clock that
 * the test owns. The command helpers here end in Send, which stamps the request with `now`,
 * executes it and moves `now` on by the time the drive took. Self-tests take two commands, a
 * request and then a read of the result, and RunTest chains them in that order. Tests may also
 * advance `now` between commands to let the drive's own delays pass.
 */
#include "sim/drive_probe.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/sim/drive_models.h"

namespace zelta::testing {

namespace {
constexpr std::size_t kGuard = 64;
constexpr std::uint8_t kGuardByte = 0xA5;
}  // namespace

DriveProbe::DriveProbe(sim::FirmwareConfig config, double powerOn, PowerOnAttention attention)
    : drive_(std::move(config)) {
  drive_.PowerOn(powerOn);
  now = powerOn;
  if (attention == PowerOnAttention::Cleared) TestUnitReady();
}

Outcome DriveProbe::Send(std::initializer_list<std::uint8_t> cdb, sim::Direction direction,
                         std::uint32_t length, const std::vector<std::uint8_t>& out) {
  // `out` must fit in `length`: a longer one would overwrite guard bytes and make guardIntact
  // false before the drive has done anything.
  std::vector<std::uint8_t> buffer(length + kGuard, kGuardByte);
  std::copy(out.begin(), out.end(), buffer.begin());
  sim::DriveRequest request;
  std::copy(cdb.begin(), cdb.end(), request.cdb.begin());
  request.direction = direction;
  request.data = direction == sim::Direction::None ? nullptr : buffer.data();
  request.length = direction == sim::Direction::None ? 0 : length;
  request.now = now;

  Outcome outcome;
  outcome.answer = drive_.Execute(request);
  // A hung command has no duration to add, so the clock stays where it was.
  if (!outcome.answer.hang) now += outcome.answer.seconds;
  outcome.guardIntact = std::all_of(buffer.begin() + length, buffer.end(),
                                    [](std::uint8_t b) { return b == kGuardByte; });
  if (direction == sim::Direction::In) {
    // The clamp keeps guard bytes out of `data` even if the drive reports more than the host's
    // length.
    const std::uint32_t n = std::min(outcome.answer.transferred, length);
    outcome.data.assign(buffer.begin(), buffer.begin() + n);
  }
  return outcome;
}

Outcome DriveProbe::Inquiry(std::uint32_t length) {
  return Send({0x12, 0, 0, 0, static_cast<std::uint8_t>(length)}, sim::Direction::In, length);
}

Outcome DriveProbe::ModeSense(std::uint8_t pageByte, std::uint32_t length) {
  // The length goes out high byte first, so the default 42 becomes 0, 42.
  return Send({0x5A, 0, pageByte, 0, 0, 0, 0, static_cast<std::uint8_t>(length >> 8),
               static_cast<std::uint8_t>(length)},
              sim::Direction::In, length);
}

Outcome DriveProbe::GetConfiguration(std::uint8_t rt, std::uint16_t start, std::uint32_t length) {
  return Send({0x46, rt, static_cast<std::uint8_t>(start >> 8), static_cast<std::uint8_t>(start), 0,
               0, 0, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)},
              sim::Direction::In, length);
}

Outcome DriveProbe::MediaStatus() {
  return Send({0x4A, 0x01, 0, 0, 0x10, 0, 0, 0, 8}, sim::Direction::In, 8);
}

Outcome DriveProbe::RequestTest(int test) {
  std::vector<std::uint8_t> packet{0x00, 0x0A, 0x00, 0x00, 0, 0, 0, 0, 0, 0, 0, 0};
  // The packet has 12 bytes, so `test` must lie in 0 to 7; test 1 sets byte 5, the same index
  // RunTest reads back.
  packet[static_cast<std::size_t>(4 + test)] = 1;
  return RequestPacket(packet);
}

Outcome DriveProbe::RequestPacket(const std::vector<std::uint8_t>& packet,
                                  std::uint8_t parameterLength) {
  return Send({0xE6, 0x02, 0, 0, 0, 0, 0, 0, parameterLength}, sim::Direction::Out,
              static_cast<std::uint32_t>(packet.size()), packet);
}

Outcome DriveProbe::ReadResult() {
  return Send({0xE6, 0x03}, sim::Direction::In, 12);
}

int DriveProbe::RunTest(int test) {
  if (!RequestTest(test).Good()) return -1;
  const Outcome result = ReadResult();
  if (!result.Good() || result.data.size() != 12) return -1;
  return result.data[static_cast<std::size_t>(4 + test)];
}

std::vector<std::array<int, 3>> DriveProbe::PollUntilReady() {
  std::vector<std::array<int, 3>> seen;
  for (int i = 0; i < 100; ++i) {
    const Outcome outcome = TestUnitReady();
    seen.push_back(outcome.Sense());
    if (outcome.Good()) break;
    // The wait comes on top of the command's own duration and is skipped after the successful
    // poll, so `now` is then the moment that poll ended.
    now += 0.3;
  }
  return seen;
}

sim::FirmwareConfig ModelConfig(const char* model) {
  sim::FirmwareConfig config;
  const sim::DriveModel* found = sim::FindDriveModel(model);
  if (found == nullptr) {
    // ADD_FAILURE marks the test failed without stopping it, so a default configuration is still
    // returned.
    ADD_FAILURE() << "no model " << model;
    return config;
  }
  config.model = *found;
  config.medium = true;
  return config;
}

}  // namespace zelta::testing
