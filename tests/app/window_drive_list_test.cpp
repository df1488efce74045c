// The window's drive list read again while the program runs.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/startup.h"
#include "drive/atapi_device.h"
#include "platform/state_place.h"
#include "temp_dir.h"
#include "window_logic_fixture.h"

namespace zelta::testing {
namespace {

using Lamp = WindowView::Lamp;
using Kind = WindowView::BoxKind;

class DriveListTest : public WindowLogicTest {
 protected:
  // A drive plugged in at the given times (seconds from switch-on; the window starts at about 1).
  void Plug(const char* model, char letter, std::uint8_t port,
            std::vector<sim::PluggedSpan> spans) {
    sim::SimDevice device;
    device.letter = letter;
    device.port = port;
    device.drive = Firmware(model);
    device.plugged = std::move(spans);
    pc().AddDevice(device);
  }
  // The same, for a drive that reports a serial number.
  void PlugWithSerial(const char* serial, char letter, std::uint8_t port,
                      std::vector<sim::PluggedSpan> spans) {
    sim::FirmwareConfig config;
    config.model = *sim::FindDriveModel("kd4411r");
    config.medium = true;
    config.powerOnSeconds = 0;
    config.serial = serial;
    sim::SimDevice device;
    device.letter = letter;
    device.port = port;
    device.drive = std::make_shared<sim::FirmwareDrive>(config);
    device.plugged = std::move(spans);
    pc().AddDevice(device);
  }
  // The time of the script, as Plug counts it.
  void AdvanceTo(double seconds) { pc().Advance(seconds + 1.0 - pc().Now()); }
  std::string Line(int index) { return FormatDriveLine(*logic->Device()->GetDriveInfo(index)); }
};

TEST_F(DriveListTest, ReReadingKeepsTheSelectedDriveWhereverItNowStands) {
  Plug("kd4411r", 'E', 2, {});
  Plug("kd4411r", 'F', 3, {});
  Plug("dvdrom", 'D', 1, {{100.0}});
  WindowLogic& frm = Start();
  ASSERT_EQ(view->driveLines.size(), 2u);
  // The operator picked the first drive; the list's default would be the second.
  view->selectedLine = 0;
  frm.cboDrivesChange();
  const std::string picked = view->driveLines[0];

  AdvanceTo(100);
  frm.mnuRereadDrivesClick();

  // The DVD-ROM sorts first; the picked drive moved down one line and stays selected.
  ASSERT_EQ(view->driveLines.size(), 3u);
  EXPECT_EQ(view->driveLines[0], Line(0));
  EXPECT_EQ(view->driveLines[1], picked);
  EXPECT_EQ(view->selectedLine, 1);
  EXPECT_EQ(frm.Device()->CurrentDriveIndex(), 1);
  EXPECT_EQ(view->message, kReadyMessage);
  EXPECT_TRUE(view->startEnabled);
  // No splash pauses: the list is there at once.
  EXPECT_LT(pc().Now(), 101.0 + 1.0);
}

TEST_F(DriveListTest, TheSelectedDriveGoneTheStartUpChoiceIsTaken) {
  Plug("kd4411r", 'E', 1, {});
  Plug("kd4411r", 'F', 2, {{0.0, 100.0}});
  Plug("kd4411r", 'G', 3, {});
  WindowLogic& frm = Start();
  view->selectedLine = 1;
  frm.cboDrivesChange();

  AdvanceTo(100);
  frm.DrivesMayHaveChanged();

  // The list was read again by itself; the last supported drive is selected, as at start-up,
  // and the status says that the selected one went; an open list is drawn anew.
  ASSERT_EQ(view->driveLines.size(), 2u);
  EXPECT_EQ(view->selectedLine, 1);
  EXPECT_EQ(frm.Device()->GetDriveInfo(1)->rootPath, std::string("G:\\"));
  EXPECT_EQ(frm.Device()->CurrentDriveIndex(), 1);
  EXPECT_EQ(view->message, "Selected drive removed !\nReady !");
  EXPECT_EQ(view->listRedraws, 1);

  // Nothing changed since: nothing is read again.
  const int inquiries = CountSent(sim::kOpInquiry);
  frm.DrivesMayHaveChanged();
  EXPECT_EQ(CountSent(sim::kOpInquiry), inquiries);
}

TEST_F(DriveListTest, ADriveSwappedInTheSamePlaceIsKeptUnderItsOwnSerial) {
  TempDir folder;
  const ScopedStateHome state(folder.File("state"));
  // One drive taken out and another put in its place: the same line of the list.
  PlugWithSerial("KB-1", 'E', 1, {{0.0, 100.0}});
  PlugWithSerial("KB-2", 'F', 2, {{120.0}});
  WindowLogic& frm = Start();
  frm.cmdStartTestClick();
  AdvanceTo(130);
  frm.DrivesMayHaveChanged();
  ASSERT_EQ(view->driveLines.size(), 1u);
  frm.cmdStartTestClick();

  std::vector<std::string> serials;
  std::istringstream history(ReadAll(HistoryFilePath()));
  for (std::string line; std::getline(history, line);) {
    serials.push_back(nlohmann::json::parse(line).at("drive").at("serial"));
  }
  EXPECT_EQ(serials, (std::vector<std::string>{"KB-1", "KB-2"}));
}

TEST_F(DriveListTest, EveryDriveGoneLeavesAnEmptyListAndNoStart) {
  Plug("kd4411r", 'E', 1, {{0.0, 100.0}});
  WindowLogic& frm = Start();
  AdvanceTo(100);
  frm.mnuRereadDrivesClick();
  EXPECT_TRUE(view->driveLines.empty());
  EXPECT_EQ(view->selectedLine, -1);
  EXPECT_FALSE(view->startEnabled);
  EXPECT_EQ(view->message, "No Drive Detected!");
  for (int n = 0; n < 7; ++n) EXPECT_FALSE(view->enabled[n]) << n;
}

TEST_F(DriveListTest, DuringARunNothingIsReadAgainAndTheArrivalIsSeenAfterIt) {
  Plug("kd4411r", 'E', 1, {});
  Plug("dvdrom", 'D', 0, {{30.0}});
  WindowLogic& frm = Start();
  bool acted = false;
  view->onMessage = [&](const std::string& text) {
    // Well into the run, after the DVD-ROM was plugged in.
    if (acted || text != "Start testing ..." || pc().Now() < 32.0) return;
    acted = true;
    const int inquiries = CountSent(sim::kOpInquiry);
    frm.DrivesMayHaveChanged();
    frm.mnuRereadDrivesClick();
    EXPECT_EQ(view->driveLines.size(), 1u);
    EXPECT_EQ(CountSent(sim::kOpInquiry), inquiries);
  };
  frm.cmdStartTestClick();
  ASSERT_TRUE(acted);
  for (int n = 0; n < 7; ++n) EXPECT_EQ(view->pass[n], Lamp::Green) << n;

  frm.DrivesMayHaveChanged();
  ASSERT_EQ(view->driveLines.size(), 2u);
  EXPECT_EQ(view->selectedLine, 1);
  // The lamps of the finished run went grey with the new reading of the list.
  for (int n = 0; n < 7; ++n) EXPECT_EQ(view->pass[n], Lamp::Grey) << n;
}

}  // namespace
}  // namespace zelta::testing
