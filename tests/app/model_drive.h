#pragma once
// A small drive for the run's tests: a tray, a disc, and a verdict per self-test, answering the
// commands the run sends the way the drive's firmware does. Built on ScriptDrive, so one-off
// answers can still be pushed in front of it.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "drive/drive_types.h"
#include "platform/sim/virtual_drive.h"

namespace zelta::testing {

struct SentCommand {
  std::array<std::uint8_t, 12> cdb{};
  double at = 0.0;  // seconds on the PC's clock
};

class ModelDrive {
 public:
  bool trayOpen = false;
  bool disc = true;
  bool ejectFails = false;
  bool loadFails = false;
  // The byte the result packet carries for each test, by testIndex.
  std::array<std::uint8_t, 7> verdict{1, 1, 1, 1, 1, 1, 1};
  std::string identification = kSupportedIdentification;

  std::shared_ptr<sim::ScriptDrive> drive = std::make_shared<sim::ScriptDrive>();
  std::vector<SentCommand> sent;

  ModelDrive() {
    drive->SetHandler([this](const sim::DriveRequest& request) { return Answer(request); });
  }
  ModelDrive(const ModelDrive&) = delete;
  ModelDrive& operator=(const ModelDrive&) = delete;

  static constexpr double kTrayMoveSeconds = 1.0;

  void Forget() { sent.clear(); }
  int CountOpcode(std::uint8_t opcode, int subCommand = -1) const {
    int n = 0;
    for (const SentCommand& command : sent) {
      if (command.cdb[0] == opcode && (subCommand < 0 || command.cdb[1] == subCommand)) ++n;
    }
    return n;
  }

 private:
  sim::DriveAnswer Answer(const sim::DriveRequest& request) {
    SentCommand command;
    std::memcpy(command.cdb.data(), request.cdb.data(), 12);
    command.at = request.now;
    sent.push_back(command);

    const auto fill = [&request](const std::uint8_t* bytes, std::uint32_t length) {
      const std::uint32_t n = std::min(length, request.length);
      if (request.data != nullptr) std::memcpy(request.data, bytes, n);
      return sim::DriveAnswer::Good(n);
    };

    switch (request.cdb[0]) {
      case 0x00:  // TEST UNIT READY
        if (trayOpen || !disc) return sim::DriveAnswer::Check(2, 0x3A, trayOpen ? 2 : 1);
        return sim::DriveAnswer::Good();
      case 0x12: {  // INQUIRY
        std::uint8_t data[96] = {0x05, 0x80, 0x00, 0x32, 91};
        std::memcpy(data + 8, identification.data(), std::min<size_t>(24, identification.size()));
        std::memcpy(data + 32, "1.0A", 4);
        return fill(data, sizeof data);
      }
      case 0x4A: {  // GET EVENT STATUS NOTIFICATION, media class
        const std::uint8_t data[8] = {
            0x00, 0x06, 0x04, 0x10, 0x00, static_cast<std::uint8_t>(trayOpen ? 0x01 : 0x00), 0, 0};
        return fill(data, sizeof data);
      }
      case 0x1B: {  // START STOP UNIT
        const bool load = (request.cdb[4] & 0x01) != 0;
        if (load ? loadFails : ejectFails) return sim::DriveAnswer::Check(2, 0x53, 0x02);
        trayOpen = !load;
        return sim::DriveAnswer::Good(0, kTrayMoveSeconds);
      }
      case 0xE6:
        if (request.cdb[1] == 0x02) {
          requested = -1;
          for (int t = 0; t < 7 && request.data != nullptr && request.length >= 12; ++t) {
            if (request.data[4 + t] == 1) requested = t;
          }
          return sim::DriveAnswer::Good(request.length, 0.5);
        }
        if (request.cdb[1] == 0x03) {
          std::uint8_t data[12] = {0x00, 0x0A};
          if (requested >= 0) data[4 + requested] = verdict[static_cast<size_t>(requested)];
          return fill(data, sizeof data);
        }
        break;
      default:
        break;
    }
    return sim::DriveAnswer::Good();
  }

  int requested = -1;
};

}  // namespace zelta::testing
