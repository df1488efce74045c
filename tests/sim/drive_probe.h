#pragma once
// Sends commands straight to a FirmwareDrive with its own clock, the way the simulated PC would,
// and keeps guard bytes behind every data buffer to catch a drive writing past the host's length.

#include <array>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "platform/sim/firmware_drive.h"

namespace zelta::testing {

struct Outcome {
  sim::DriveAnswer answer;
  std::vector<std::uint8_t> data;  // the bytes transferred in
  bool guardIntact = true;         // nothing was written past the host's length

  bool Good() const { return answer.carriedOut && !answer.hang && !answer.CheckCondition(); }
  std::array<int, 3> Sense() const {
    return {answer.sense[2] & 0x0F, answer.sense[12], answer.sense[13]};
  }
};

class DriveProbe {
 public:
  // Whether the power-on unit attention is still pending, or was cleared with a TEST UNIT READY
  // as every host does first.
  enum class PowerOnAttention { Cleared, Pending };

  explicit DriveProbe(sim::FirmwareConfig config, double powerOn = 0.0,
                      PowerOnAttention attention = PowerOnAttention::Cleared);

  sim::FirmwareDrive& Drive() { return drive_; }
  double now = 0.0;  // the clock; each command advances it by its duration, as the PC does

  Outcome Send(std::initializer_list<std::uint8_t> cdb, sim::Direction direction,
               std::uint32_t length, const std::vector<std::uint8_t>& out = {});

  Outcome TestUnitReady() { return Send({0x00}, sim::Direction::None, 0); }
  Outcome Inquiry(std::uint32_t length = 96);
  Outcome ModeSense(std::uint8_t pageByte = 0x2A, std::uint32_t length = 42);
  Outcome GetConfiguration(std::uint8_t rt, std::uint16_t start, std::uint32_t length);
  Outcome MediaStatus();
  Outcome Eject() { return Send({0x1B, 0, 0, 0, 0x02}, sim::Direction::None, 0); }
  Outcome Load() { return Send({0x1B, 0, 0, 0, 0x03}, sim::Direction::None, 0); }
  Outcome RequestTest(int test);
  Outcome RequestPacket(const std::vector<std::uint8_t>& packet, std::uint8_t parameterLength = 12);
  Outcome ReadResult();
  // Request then result, as the program runs one test; -1 when a command failed, else byte 4+test.
  int RunTest(int test);
  // Polls TEST UNIT READY until it succeeds (at most 100 polls, 0.3 s apart); the answers seen.
  std::vector<std::array<int, 3>> PollUntilReady();

 private:
  sim::FirmwareDrive drive_;
};

// A configuration of a named model with a disc in and the tray closed.
sim::FirmwareConfig ModelConfig(const char* model);

}  // namespace zelta::testing
