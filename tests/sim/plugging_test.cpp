// Drives plugged in and taken out as a scenario's script says: gone as a removed device is,
// back as a new one that starts up again, and the watch that reports the changes on the clock.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

#include "platform/sim/firmware_drive.h"
#include "platform/sim/scenario.h"
#include "platform/sim/sim_pc.h"
#include "support/pass_through_block.h"

namespace zelta::testing {
namespace {

using Change = DriveWatch::Change;

// E: plugged in from 2 s to 5 s and again from 8 s; the PC's clock reads 1 s at switch-on.
std::unique_ptr<sim::SimPc> Bench() {
  std::string error;
  auto pc = sim::ParseScenario(R"({"drives": [
      {"letter": "D", "port": 1, "model": "cdrom"},
      {"letter": "E", "port": 2, "target": 0, "model": "kd4411r", "medium": true, "powerOnSeconds": 0.5,
       "plugged": [[2, 5], [8]]}],
      "aspi": "present"})",
                               &error, {sim::ClockMode::Virtual});
  EXPECT_NE(pc, nullptr) << error;
  return pc;
}

std::string Roots(sim::SimPc& pc) {
  char list[64] = {};
  pc.GetLogicalDriveStringsA(sizeof list, list);
  std::string roots;
  for (const char* root = list; *root != '\0'; root += 4) roots += root[0];
  return roots;
}

HANDLE Open(sim::SimPc& pc, const char* path) {
  return pc.CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                        nullptr, OPEN_EXISTING, 0, nullptr);
}

bool AspiSees(sim::SimPc& pc, std::uint8_t adapter) {
  SRB_GDEVBlock block{};
  block.SRB_Cmd = SC_GET_DEV_TYPE;
  block.SRB_HaId = adapter;
  pc.AspiSendCommand(&block);
  return block.SRB_Status == SS_COMP;
}

// TEST UNIT READY through a handle: the sense key and code, or -1 when the call failed.
int TestUnitReady(sim::SimPc& pc, HANDLE handle, std::uint32_t* lastError) {
  PassThroughRequest request =
      testing::PassThroughBlock({}, SCSI_IOCTL_DATA_UNSPECIFIED, 0, nullptr, 10);
  if (!testing::SendPassThrough(pc, handle, request)) {
    *lastError = pc.GetLastError();
    return -1;
  }
  return (request.SenseBuffer[2] & 0x0F) * 0x100 + request.SenseBuffer[12];
}

TEST(Plugging, AGoneDriveHasNoLetterNoAspiDeviceAndNoOpen) {
  auto pc = Bench();
  pc->LoadLibraryA("WNASPI32.DLL");
  EXPECT_EQ(Roots(*pc), "D");
  EXPECT_EQ(pc->GetDriveTypeA("E:\\"), static_cast<std::uint32_t>(DRIVE_NO_ROOT_DIR));
  EXPECT_EQ(Open(*pc, "\\\\.\\E:"), INVALID_HANDLE_VALUE);
  EXPECT_EQ(pc->GetLastError(), static_cast<std::uint32_t>(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(AspiSees(*pc, 2));
  EXPECT_FALSE(pc->DevicePresent(1));

  pc->Advance(2.0);
  EXPECT_EQ(Roots(*pc), "DE");
  EXPECT_EQ(pc->GetDriveTypeA("E:\\"), static_cast<std::uint32_t>(DRIVE_CDROM));
  EXPECT_TRUE(AspiSees(*pc, 2));
  EXPECT_TRUE(pc->DevicePresent(1));
}

TEST(Plugging, AHandleOutlivesItsDriveAndTheDriveComesBackAsANewOne) {
  auto pc = Bench();
  pc->Advance(2.0);
  HANDLE first = Open(*pc, "\\\\.\\E:");
  ASSERT_NE(first, INVALID_HANDLE_VALUE);
  std::uint32_t lastError = 0;
  // Starting up after it was plugged in: the power-on unit attention (06/29), then becoming
  // ready (02/04).
  EXPECT_EQ(TestUnitReady(*pc, first, &lastError), 0x629);
  EXPECT_EQ(TestUnitReady(*pc, first, &lastError), 0x204);

  pc->Advance(3.0);  // 5 s: taken out
  EXPECT_EQ(TestUnitReady(*pc, first, &lastError), -1);
  EXPECT_EQ(lastError, static_cast<std::uint32_t>(ERROR_DEVICE_NOT_CONNECTED));
  EXPECT_TRUE(pc->IsDeviceGoneError(lastError));

  pc->Advance(3.0);  // 8 s: back, as a new device
  EXPECT_EQ(TestUnitReady(*pc, first, &lastError), -1);
  HANDLE second = Open(*pc, "\\\\.\\E:");
  ASSERT_NE(second, INVALID_HANDLE_VALUE);
  // A new start: its own power-on unit attention, becoming ready, then ready.
  EXPECT_EQ(TestUnitReady(*pc, second, &lastError), 0x629);
  EXPECT_EQ(TestUnitReady(*pc, second, &lastError), 0x204);
  pc->Advance(1.0);
  EXPECT_EQ(TestUnitReady(*pc, second, &lastError), 0);
  pc->CloseHandle(first);
  pc->CloseHandle(second);
}

TEST(Plugging, TheWatchLandsOnEachChangeAndEndsWithTheScript) {
  auto pc = Bench();
  std::unique_ptr<DriveWatch> watch = pc->WatchDrives();
  EXPECT_EQ(watch->Wait(60000), Change::Changed);
  EXPECT_DOUBLE_EQ(pc->Now(), 3.0);
  EXPECT_TRUE(pc->DevicePresent(1));
  EXPECT_EQ(watch->Wait(1000), Change::Quiet);
  EXPECT_DOUBLE_EQ(pc->Now(), 4.0);
  EXPECT_EQ(watch->Wait(60000), Change::Changed);
  EXPECT_DOUBLE_EQ(pc->Now(), 6.0);
  EXPECT_FALSE(pc->DevicePresent(1));
  // A change that time passed on its own is reported at once.
  pc->Advance(5.0);
  EXPECT_EQ(watch->Wait(0), Change::Changed);
  EXPECT_EQ(watch->Wait(0), Change::Over);
  EXPECT_EQ(watch->Wait(60000), Change::Over);
  EXPECT_DOUBLE_EQ(pc->Now(), 11.0);
}

TEST(Plugging, ASessionThreadSeesItsDriveByItsOwnTime) {
  auto pc = Bench();
  const std::int64_t origin = pc->SessionThreadOrigin();
  bool inThread = false;
  std::thread([&] {
    pc->SessionThreadStarted(origin);
    pc->Advance(2.5);
    inThread = pc->DevicePresent(1);
  }).join();
  EXPECT_TRUE(inThread);
  // The PC's own clock did not move: the drive is not there yet.
  EXPECT_FALSE(pc->DevicePresent(1));
}

}  // namespace
}  // namespace zelta::testing
