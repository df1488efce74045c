/*
 * Lets a test plug firmware drives into the simulated PC, start the window logic on a fake window,
 * and read the outcome from the view's fields and the PC's command log. Drives are added first;
 * Start() then builds the view, builds the logic on it, points the view back at the logic and runs
 * the start-up.
 */
#pragma once
// The window logic on a fresh simulated PC with a fake window, for the window logic's tests.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "app/window_logic.h"
#include "fake_window_view.h"
#include "platform/sim/drive_models.h"
#include "platform/sim/firmware_drive.h"
#include "support/sim_fixture.h"
#include "util/os_info.h"

namespace zelta::testing {

inline constexpr std::array<bool, 7> kAll{true, true, true, true, true, true, true};
inline constexpr char kComplete[] = "               Test Complete !                              ";

inline std::shared_ptr<sim::FirmwareDrive> Firmware(const char* model,
                                                    std::array<bool, 7> offered = kAll) {
  sim::FirmwareConfig config;
  const sim::DriveModel* found = sim::FindDriveModel(model);
  // EXPECT rather than ASSERT, since ASSERT needs a function returning void. An unknown model
  // fails the test, and the check below keeps the null from being read.
  EXPECT_NE(found, nullptr) << model;
  if (found != nullptr) config.model = *found;
  config.offered = offered;
  config.medium = true;
  config.powerOnSeconds = 0;
  return std::make_shared<sim::FirmwareDrive>(config);
}

inline std::string StoredLogPath() {
  char buffer[OSInfo::kRegistryBufferSize] = {};
  // A marker that tells a missing value from a stored empty one.
  if (!OSInfo().ReadRegistryString("ZELTA", "LOG_PATH", buffer)) return "<absent>";
  // The text ends at the first zero byte, or at the buffer's end if there is none.
  return std::string(buffer, std::find(buffer, buffer + sizeof buffer, '\0'));
}

class WindowLogicTest : public SimTest {
 protected:
  ~WindowLogicTest() override { logic.reset(); }

  void AddDrive(const char* model, std::array<bool, 7> offered = kAll) {
    sim::SimDevice device;
    // Drives get the letters E, F, G and the targets 0, 1, 2 in the order added. The count goes up
    // at the target, after the letter has used it.
    device.letter = static_cast<char>('E' + driveCount);
    device.port = 1;
    device.target = static_cast<std::uint8_t>(driveCount++);
    device.drive = Firmware(model, offered);
    pc().AddDevice(device);
  }

  WindowLogic& Start() {
    // On a second Start the old logic has to go before the view it was built on is replaced.
    logic.reset();
    view = std::make_unique<FakeWindowView>();
    view->clock = [this] { return pc().Now(); };
    logic = std::make_unique<WindowLogic>(*view);
    view->logic = logic.get();
    logic->Startup();
    return *logic;
  }

  int CountSent(std::uint8_t opcode) {
    const std::vector<sim::CommandLogEntry> log = pc().CommandLog();
    return static_cast<int>(std::count_if(
        log.begin(), log.end(), [opcode](const auto& entry) { return entry.cdb[0] == opcode; }));
  }

  // The feature list requests of item discovery (RT 0, from feature 0), not the drive's serial
  // number that is read after a run.
  int CountFeatureListRequests() {
    const std::vector<sim::CommandLogEntry> log = pc().CommandLog();
    return static_cast<int>(std::count_if(log.begin(), log.end(), [](const auto& entry) {
      return entry.cdb[0] == sim::kOpGetConfiguration && entry.cdb[1] == 0 && entry.cdb[2] == 0 &&
             entry.cdb[3] == 0;
    }));
  }

  int driveCount = 0;
  std::unique_ptr<FakeWindowView> view;
  std::unique_ptr<WindowLogic> logic;
};

// ---- Start-up -----------------------------------------------------------------------------------

}  // namespace zelta::testing
