// The window's decisions on a simulated PC, through a window made of plain fields.

#include "app/window_logic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "app/startup.h"
#include "drive/atapi_device.h"
#include "drive/command_trace.h"
#include "fake_window_view.h"
#include "platform/application.h"
#include "platform/sim/drive_models.h"
#include "platform/sim/firmware_drive.h"
#include "support/sim_fixture.h"
#include "temp_dir.h"
#include "util/os_info.h"
#include "window_logic_fixture.h"

namespace zelta::testing {
namespace {

using Colour = WindowView::Colour;
using Lamp = WindowView::Lamp;
using Kind = WindowView::BoxKind;

// Runs WindowLogic against a simulated PC and a fake window whose plain fields a test sets as an
// operator would and reads back afterwards. Drives are attached first, then Start brings the
// window up, then a handler is called by hand, since changing a field of the fake calls nothing.
// The onMessage and onBox hooks run inside a handler, which is how a test acts in the middle of a
// run. A test that installs its own PC destroys the logic before it puts the previous platform
// back.
class AdvisingPc : public sim::SimPc {
 public:
  // This text must appear under the no-drive message, after a line break.
  std::string DriveAccessAdvice() const override { return "Join the cdrom group."; }
};

// One start-up that must end in an error box: the models attached, whether the PC has advice to
// give, and the exact message expected.
struct RefusalCase {
  const char* name;
  std::vector<const char*> models;
  bool advice;
  std::string message;
  // GoogleTest finds this friend by argument lookup and prints the case's name instead of the
  // bytes of the struct.
  friend void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }
};

class StartupRefusalTest : public WindowLogicTest,
                           public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(StartupRefusalTest, ShowsTheMaroonBoxAndEndsWithTheSplashStillUp) {
  std::unique_ptr<AdvisingPc> advising;
  Platform* previous = nullptr;
  // The PC is exchanged before Start, so that the start-up already runs on the one that gives
  // advice.
  if (GetParam().advice) {
    advising = std::make_unique<AdvisingPc>();
    previous = InstallPlatform(advising.get());
  }
  for (const char* model : GetParam().models) AddDrive(model);
  WindowLogic& frm = Start();

  EXPECT_TRUE(frm.StartupFailed());
  ASSERT_EQ(view->boxes.size(), 1u);
  EXPECT_EQ(view->boxes[0].kind, Kind::Error);
  EXPECT_EQ(view->boxes[0].text, GetParam().message);
  EXPECT_EQ(view->boxes[0].colour, Colour::Maroon);
  EXPECT_TRUE(view->startupEnded);
  // The splash stays up on a refusal: the start-up is marked as ended, but the main window never
  // takes over from it.
  EXPECT_FALSE(view->splashClosed);
  EXPECT_TRUE(view->driveLines.empty());
  // Every drive that answered was on the splash, in gray.
  EXPECT_EQ(view->splashStatuses.size(), GetParam().models.size());
  for (const auto& status : view->splashStatuses) EXPECT_EQ(status.colour, Colour::Gray);
  // The logic belongs to the fixture and would outlive the local PC. It is destroyed while that PC
  // is still installed, and only then does the previous platform return.
  logic.reset();
  if (advising != nullptr) InstallPlatform(previous);
}

// The lambda turns the case's name into the test's name, so names must be unique and hold only
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, StartupRefusalTest,
    ::testing::Values(RefusalCase{"NoDrive", {}, false, kNoDriveMessage},
                      RefusalCase{"NoDriveWithAdvice",
                                  {},
                                  true,
                                  std::string(kNoDriveMessage) + "\nJoin the cdrom group."},
                      RefusalCase{
                          "Unsupported", {"cdrom", "dvdrom"}, false, kUnsupportedDriveMessage}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

TEST_F(WindowLogicTest, SupportedDriveAmongOthersIsSelectedAfterTheSplash) {
  AddDrive("cdrom");
  AddDrive("kd4411r");
  AddDrive("dvdrom");
  // Cleared first, so that the 0x7FFF found below must have been set during the start-up.
  Application::SetTag(0);
  WindowLogic& frm = Start();

  ASSERT_FALSE(frm.StartupFailed());
  EXPECT_TRUE(view->boxes.empty());
  EXPECT_EQ(view->title, "ZELTA v1.0.8 ");
  EXPECT_EQ(Application::Tag(), 0x7FFF);
  ASSERT_EQ(view->driveLines.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(view->driveLines[i], FormatDriveLine(*frm.Device()->GetDriveInfo(i))) << i;
  }
  EXPECT_EQ(view->selectedLine, 1);
  EXPECT_EQ(frm.Device()->CurrentDriveIndex(), 1);
  // Asked twice: before and after the controls are arranged.
  EXPECT_EQ(CountSent(sim::kOpGetConfiguration), 2);
  EXPECT_EQ(view->message, kReadyMessage);
  EXPECT_TRUE(view->startEnabled);
  EXPECT_TRUE(view->folderIcon);
  EXPECT_FALSE(view->labelsVisible);
  EXPECT_TRUE(view->splashClosed);
  EXPECT_FALSE(view->startupEnded);

  // The splash: each drive in turn, the supported one in blue; 300 ms each, 3300 for ours.
  ASSERT_EQ(view->splashStatuses.size(), 3u);
  const auto& s = view->splashStatuses;
  EXPECT_EQ(s[0].colour, Colour::Gray);
  EXPECT_EQ(s[1].text, std::string("Found : ") + kSupportedIdentification);
  EXPECT_EQ(s[1].colour, Colour::Blue);
  EXPECT_EQ(s[2].colour, Colour::Gray);
  EXPECT_EQ(s[2].text.size(), 24u);
  // Times are those of the simulated clock. The lower bound is the pause itself, and the upper one
  // leaves 0.2 s for whatever else happens between two statuses.
  EXPECT_GE(s[1].at - s[0].at, 0.3);
  EXPECT_LT(s[1].at - s[0].at, 0.5);
  EXPECT_GE(s[2].at - s[1].at, 3.3);
  EXPECT_LT(s[2].at - s[1].at, 3.5);
  // The splash goes only after the window is ready.
  const auto& calls = view->calls;
  // A missing "arranged" would be found at the end of the list and fail here. A missing "splash
  // closed" would not, but splashClosed is checked above.
  EXPECT_LT(std::find(calls.begin(), calls.end(), "arranged"),
            std::find(calls.begin(), calls.end(), "splash closed"));
}

TEST_F(WindowLogicTest, TwoSupportedDrivesSelectTheLater) {
  AddDrive("kd4411r");
  AddDrive("cdrom");
  AddDrive("kd4411r");
  WindowLogic& frm = Start();
  // Indexes 0 and 2 are both supported; the later wins, and the unsupported drive between them
  // does not matter.
  EXPECT_EQ(view->selectedLine, 2);
  EXPECT_EQ(frm.Device()->CurrentDriveIndex(), 2);
}

TEST_F(WindowLogicTest, StoredLogPathIsReadTrimmedAndTicked) {
  AddDrive("kd4411r");
  // With nothing stored yet, this first start shows the empty path and the unticked box that the
  // second start must change.
  Start();
  EXPECT_FALSE(view->saveLog);
  EXPECT_EQ(logic->LogPath(), "");

  // The stored value has blanks before it and a blank, a carriage return and a line feed after it;
  // none of them may reach the path.
  ASSERT_TRUE(OSInfo().WriteRegistryString("ZELTA", "LOG_PATH", "  /logs/zelta.log \r\n"));
  Start();
  EXPECT_TRUE(view->saveLog);
  EXPECT_EQ(logic->LogPath(), "/logs/zelta.log");
}

TEST_F(WindowLogicTest, ALogPathThatCameWithAScenarioIsTakenButNotTicked) {
  AddDrive("kd4411r");
  ASSERT_TRUE(OSInfo().WriteRegistryString("ZELTA", "LOG_PATH", "/home/someone/.profile"));
  // The mark is what makes the difference: an unmarked stored path ticks Save Log, as in the test
  // before, while this one waits for the operator's tick.
  pc().MarkDescribedSetting("LOG_PATH");
  Start();
  EXPECT_FALSE(view->saveLog);
  EXPECT_EQ(logic->LogPath(), "/home/someone/.profile");
}

// Breaks the session's first command, as any failure while the session is made would.
class BreakingTrace : public CommandObserver {
 public:
  // The exception starts inside a command, so Startup has to catch it and answer false rather than
  // let it out.
  void CommandSent(const AtapiDevice&, const std::uint8_t[12], TransferDirection, std::uint32_t,
                   bool, const CommandResult&, const std::uint8_t*) override {
    throw std::runtime_error("trace file gone");
  }
  void Note(const std::string& text) override { notes.push_back(text); }
  std::vector<std::string> notes;
};

TEST_F(WindowLogicTest, ASessionThatCannotBeMadeIsNoDriveWithItsCauseKept) {
  AddDrive("kd4411r");
  // Assembled by hand because Startup is to be given the trace. The view comes first, since the
  // logic keeps working on it, and then receives a pointer back to the logic.
  view = std::make_unique<FakeWindowView>();
  view->clock = [this] { return pc().Now(); };
  logic = std::make_unique<WindowLogic>(*view);
  view->logic = logic.get();
  BreakingTrace trace;
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(logic->Startup(&trace));
  // Taking the text also ends the capture, so failures reported below reach the real stderr.
  const std::string err = ::testing::internal::GetCapturedStderr();

  ASSERT_EQ(view->boxes.size(), 1u);
  EXPECT_EQ(view->boxes[0].text, kNoDriveMessage);
  // The box shows the operator the ordinary no-drive message; the cause itself goes to the trace
  // as a note and to stderr behind the program's name.
  const std::string cause = "the drive session could not be made: trace file gone";
  EXPECT_EQ(trace.notes, std::vector<std::string>{cause});
  EXPECT_EQ(err, "zelta: " + cause + "\n");
}

// ---- Layout -------------------------------------------------------------------------------------

TEST_F(WindowLogicTest, ArrangeControlsFromTheOuterSize) {
  AddDrive("kd4411r");
  Start();
  // The panel starts below the list: 5 + 21 + 5 = 31. Its width is the outer width less 20, here
  // 580, and its height the outer height less 66, here 334.
  view->outer = {600, 400};
  view->listHeight = 21;
  logic->FormResize();
  EXPECT_EQ(view->listPlace, (std::array<int, 2>{5, 5}));
  EXPECT_EQ(view->panelPlace, (std::array<int, 4>{5, 31, 580, 334}));

  // A frame that changes nothing of the outer size arranges nothing; one that does, arranges.
  view->calls.clear();
  logic->FrameMayHaveChanged();
  EXPECT_EQ(std::count(view->calls.begin(), view->calls.end(), "arranged"), 0);
  // The outer size grows by 8 and 27, and the panel by the same amounts, from 580 to 588 and from
  // 334 to 361.
  view->outer = {608, 427};
  logic->FrameMayHaveChanged();
  EXPECT_EQ(view->panelPlace, (std::array<int, 4>{5, 31, 588, 361}));
}

// ---- Drive change, discovery, locked ticks ------------------------------------------------------

TEST_F(WindowLogicTest, DiscoveryTicksAndLocksExactlyTheOfferedItems) {
  AddDrive("kd4411r", {true, false, true, false, false, false, false});
  WindowLogic& frm = Start();

  // Support, the enabled state and the tick must agree on each of the seven rows; only 0 and 2
  // were offered.
  for (int n = 0; n < 7; ++n) {
    const bool offered = n == 0 || n == 2;
    EXPECT_EQ(frm.ItemSupported(n), offered) << n;
    EXPECT_EQ(view->enabled[n], offered) << n;
    EXPECT_EQ(view->ticked[n], offered) << n;
  }
  EXPECT_EQ(view->itemColours[0], Colour::Navy);
  EXPECT_EQ(view->itemColours[2], Colour::Navy);
  EXPECT_TRUE(view->startEnabled);

  // The operator unticks an offered item, or ticks one that is not offered: put straight back.
  view->ticked[0] = false;
  // The handler puts the tick back to what the drive offers, so the operator cannot leave an
  // offered item out or add another.
  frm.chkItem0Click();
  EXPECT_TRUE(view->ticked[0]);
  view->ticked[1] = true;
  frm.chkItem1Click();
  EXPECT_FALSE(view->ticked[1]);
  // Each handler touches only its own row.
  view->ticked[6] = true;
  // Row 6 is not offered either, so its own handler would untick it; the tick surviving shows that
  // row 2's handler left it alone.
  frm.chkItem2Click();
  EXPECT_TRUE(view->ticked[6]);
}

TEST_F(WindowLogicTest, DriveChangeGreysTheLampsAndAsksTheNewDrive) {
  AddDrive("cdrom");
  AddDrive("kd4411r");
  WindowLogic& frm = Start();
  // A finished run turns the lamps green first, or the greying after the drive change would prove
  // nothing.
  frm.cmdStartTestClick();
  ASSERT_EQ(view->pass[0], Lamp::Green);

  view->selectedLine = 0;
  // The CD-ROM offers no item, so the rows are unticked and disabled, Start is disabled too, and
  // the message names the missing feature.
  frm.cboDrivesChange();
  EXPECT_EQ(frm.Device()->CurrentDriveIndex(), 0);
  for (int n = 0; n < 7; ++n) {
    EXPECT_EQ(view->pass[n], Lamp::Grey) << n;
    EXPECT_EQ(view->fail[n], Lamp::Grey) << n;
    EXPECT_FALSE(view->ticked[n]) << n;
    EXPECT_FALSE(view->enabled[n]) << n;
    EXPECT_FALSE(frm.ItemSupported(n)) << n;
  }
  EXPECT_FALSE(view->startEnabled);
  EXPECT_EQ(view->message, kNoFeatureMessage);

  view->selectedLine = 1;
  // Going back restores the ticks and Start, so a drive without the feature leaves no lasting lock
  // behind.
  frm.cboDrivesChange();
  EXPECT_TRUE(view->startEnabled);
  EXPECT_TRUE(view->ticked[6]);
  EXPECT_EQ(view->message, kReadyMessage);
}

TEST_F(WindowLogicTest, ResetResultImagesRepaintsThePanelThroughTheMessages) {
  AddDrive("kd4411r");
  Start();
  // The start-up's own calls are dropped, so the list compared below holds this repaint alone.
  view->calls.clear();
  logic->ResetResultImages();
  // Hidden comes before shown, once each; the other order would leave the panel out of sight.
  EXPECT_EQ(view->calls, (std::vector<std::string>{"panel hidden", "panel shown"}));
  EXPECT_TRUE(view->panelVisible);
}

// ---- The run and its guards ---------------------------------------------------------------------

TEST_F(WindowLogicTest, RunLightsTheLampsAndEndsWithTheCompletionBox) {
  AddDrive("kd4411r");
  WindowLogic& frm = Start();
  frm.cmdStartTestClick();
  for (int n = 0; n < 7; ++n) EXPECT_EQ(view->pass[n], Lamp::Green) << n;
  ASSERT_EQ(view->boxes.size(), 1u);
  EXPECT_EQ(view->boxes[0].kind, Kind::Information);
  EXPECT_EQ(view->boxes[0].text, kComplete);
  EXPECT_EQ(view->boxes[0].colour, Colour::WindowText);
  EXPECT_EQ(view->message, kReadyMessage);
  EXPECT_TRUE(view->startEnabled);
  EXPECT_FALSE(frm.Running());
}

TEST_F(WindowLogicTest, DuringTheRunTheListExitAndStartWaitAndTheCloseFollowsTheRun) {
  AddDrive("cdrom");
  AddDrive("kd4411r");
  WindowLogic& frm = Start();
  // Taken before the run, so that a request caused by the refused drive change would show as a
  // difference afterwards.
  const int queriesBefore = CountFeatureListRequests();
  bool acted = false;
  view->onMessage = [&](const std::string& text) {
    // This message comes again as the run goes on; the flag lets the operator's actions happen
    // once only.
    if (acted || text != "Start testing ...") return;
    acted = true;
    EXPECT_TRUE(frm.Running());
    // The pick is written straight into the fake's field; the handler must put the line back to 1,
    // the drive under test.
    view->selectedLine = 0;
    frm.cboDrivesChange();
    EXPECT_EQ(view->selectedLine, 1);
    frm.cmdStartTestClick();  // a second run does not start inside the first
    frm.cmdExitClick();
    EXPECT_FALSE(view->closed);
    // The window's own close is refused as well, since closing now would take the device away from
    // under the run.
    EXPECT_FALSE(frm.FormCloseQuery());
    // Exit says that the program ends with the run.
    EXPECT_TRUE(view->exitPending);
  };
  // The close still waits while the completion box is open: the window is there and the device
  // exists until the box is answered.
  view->onBox = [&](const FakeWindowView::Box&) {
    EXPECT_FALSE(view->closed);
    EXPECT_NE(frm.Device(), nullptr);
  };
  frm.cmdStartTestClick();

  ASSERT_TRUE(acted);
  // The list went back to the drive under test without asking any drive anything.
  EXPECT_EQ(CountFeatureListRequests(), queriesBefore);
  EXPECT_EQ(frm.Device()->CurrentDriveIndex(), 1);
  // A single completion box shows that the Start pressed during the run began no second one.
  ASSERT_EQ(view->boxes.size(), 1u);
  EXPECT_EQ(view->boxes[0].text, kComplete);
  for (int n = 0; n < 7; ++n) EXPECT_EQ(view->pass[n], Lamp::Green) << n;
  // The Exit pressed during the run takes effect once the run and its box are over, without
  // another press.
  EXPECT_TRUE(view->closed);
  EXPECT_TRUE(frm.CloseRequested());
}

// ---- The drive list read again -----------------------------------------------------------------

TEST_F(WindowLogicTest, ARunThatThrowsStillReleasesExitAndClose) {
  AddDrive("kd4411r");
  WindowLogic& frm = Start();
  view->onMessage = [&](const std::string& text) {
    if (text != "Start testing ...") return;
    frm.cmdExitClick();
    EXPECT_TRUE(view->exitPending);
    // Thrown from the window's side in the middle of the run, after Exit was pressed, so both the
    // running state and the pending exit have to be undone.
    throw std::runtime_error("window gone");
  };
  // The exception reaches the caller, but the running state must be cleared on its way; otherwise
  // FormCloseQuery would go on refusing and the window could not be closed.
  EXPECT_THROW(frm.cmdStartTestClick(), std::runtime_error);
  // The hook would throw again at the next such message, so it is removed before the window is
  // used further.
  view->onMessage = nullptr;
  EXPECT_FALSE(frm.Running());
  // Exit is Exit again.
  EXPECT_FALSE(view->exitPending);
  EXPECT_TRUE(frm.FormCloseQuery());
  frm.cmdExitClick();
  EXPECT_TRUE(view->closed);
}

TEST_F(WindowLogicTest, ExitWithoutARunClosesAtOnceAndDestroyReleasesTheDrive) {
  AddDrive("kd4411r");
  WindowLogic& frm = Start();
  frm.cmdExitClick();
  EXPECT_TRUE(view->closed);
  // Destruction is a step of its own, called by hand here; after it there is no device and the PC
  // counts no open handle.
  frm.FormDestroy();
  EXPECT_EQ(frm.Device(), nullptr);
  EXPECT_EQ(pc().OpenHandleCount(), 0u);
}

class RefusingPc : public sim::SimPc {
 public:
  // The advice is handed out once: the exchange returns the text and leaves an empty string for
  // the next call.
  std::string TakeCommandRefusalAdvice() override { return std::exchange(advice, std::string()); }
  std::string advice = "Allow the vendor commands.";
};

TEST_F(WindowLogicTest, AdviceAboutRefusedCommandsFollowsTheCompletionBox) {
  RefusingPc refusing;
  Platform* previous = InstallPlatform(&refusing);
  sim::SimDevice device;
  device.letter = 'E';
  device.drive = Firmware("kd4411r");
  // The drive is attached to the PC just installed, not to the fixture's own, because the logic
  // works on the installed one.
  refusing.AddDevice(device);
  WindowLogic& frm = Start();
  frm.cmdStartTestClick();
  ASSERT_EQ(view->boxes.size(), 2u);
  EXPECT_EQ(view->boxes[1].kind, Kind::Warning);
  EXPECT_EQ(view->boxes[1].text, "Allow the vendor commands.");
  // The PC is a local of this test, so the logic goes first and the previous platform returns
  // after it.
  logic.reset();
  InstallPlatform(previous);
}

TEST_F(WindowLogicTest, RedLampCarriesItsReasonAndAnUnwritableHistoryIsSaidOnce) {
  sim::FirmwareConfig config;
  config.model = *sim::FindDriveModel("kd4411r");
  config.medium = true;
  // Only item 1 is made to fail; item 0 shows that a passed row carries no reason.
  config.failing[1] = true;
  config.serial = "KB-9";
  sim::SimDevice device;
  device.letter = 'E';
  device.drive = std::make_shared<sim::FirmwareDrive>(config);
  pc().AddDevice(device);
  // A file where the history's folder should be.
  const std::string blocked = ::testing::TempDir() + "zelta-window-logic-blocked";
  // The temporary stream closes at the end of the statement, so the file exists before the window
  // starts. A path below a plain file cannot be created, and so the history cannot be written.
  std::ofstream(blocked) << "not a folder";
  const ScopedStateHome state(blocked);

  WindowLogic& frm = Start();
  frm.cmdStartTestClick();
  EXPECT_EQ(view->fail[1], Lamp::Red);
  EXPECT_EQ(view->failReasons[1], "The drive reported that the test failed.");
  EXPECT_EQ(view->failReasons[0], "");
  ASSERT_EQ(view->boxes.size(), 2u);
  EXPECT_EQ(view->boxes[0].text, kComplete);
  EXPECT_EQ(view->boxes[1].kind, Kind::Warning);
  EXPECT_NE(view->boxes[1].text.find("The run was not kept in the history"), std::string::npos);

  frm.cmdStartTestClick();
  // Two boxes from the first run and one from this: the history warning is not repeated for the
  // second failure.
  EXPECT_EQ(view->boxes.size(), 3u);  // the completion box only
  // The reason goes with the red lamp, so clearing the lamps has to clear it too.
  frm.ResetResultImages();
  EXPECT_EQ(view->failReasons[1], "");
  std::remove(blocked.c_str());
}

TEST_F(WindowLogicTest, AUnitAttentionInsteadOfTheResultIsNamedOnTheRedLamp) {
  sim::FirmwareConfig config;
  config.model = *sim::FindDriveModel("kd4411r");
  config.medium = true;
  config.selfTestAttention = true;  // the disc Tray In brings back is a medium change
  sim::SimDevice device;
  device.letter = 'E';
  device.drive = std::make_shared<sim::FirmwareDrive>(config);
  pc().AddDevice(device);

  Start().cmdStartTestClick();
  // The attention meets only the last item; the six before it pass, and the tray's own movement
  // does not count as a failure.
  for (int row = 0; row < 6; ++row) EXPECT_EQ(view->pass[row], Lamp::Green) << row;
  EXPECT_EQ(view->fail[6], Lamp::Red);
  // The text ends with the sense key, 6 for unit attention, and the two additional codes that name
  // the cause, 28 and 00.
  EXPECT_EQ(view->failReasons[6],
            "The drive reported a unit attention instead of the result: not ready to ready "
            "change, medium may have changed (sense 6/28/00).");
}

// ---- The log file -------------------------------------------------------------------------------

class LogChoiceTest : public WindowLogicTest {
 protected:
  // Tests of this fixture begin with a started window and no stored log path.
  LogChoiceTest() {
    AddDrive("kd4411r");
    Start();
  }
  TempDir folder;
};

TEST_F(LogChoiceTest, CancelChangesNothing) {
  // No answer was prepared, so the dialog counts as cancelled: the path, the tick and the stored
  // setting stay as they were.
  logic->cmdSelectLogDirClick();
  ASSERT_EQ(view->fileRequests.size(), 1u);
  EXPECT_EQ(view->filters[0], "Log Files(*.*)|*.*");
  EXPECT_EQ(view->fileRequests[0], "");
  EXPECT_EQ(logic->LogPath(), "");
  EXPECT_FALSE(view->saveLog);
  EXPECT_EQ(StoredLogPath(), "<absent>");
}

TEST_F(LogChoiceTest, MissingFolderAndRefusedNewNameReopenTheDialogUntilOneIsTaken) {
  const std::string missing = folder.File("nowhere/x.log");
  const std::string refused = folder.File("refused.log");
  const std::string taken = folder.File("taken.log");
  // The answers are used in this order. The missing folder brings a warning, the second name a
  // question answered no, and the third a question answered yes.
  view->fileAnswers = {missing, refused, taken};
  // Two answers are enough for three names, because a missing folder is refused before any
  // question about creating the file.
  view->questionAnswers = {false, true};
  logic->cmdSelectLogDirClick();

  // A reopened dialog starts with the name just turned down, so the operator can correct it
  // instead of typing it again.
  EXPECT_EQ(view->fileRequests, (std::vector<std::string>{"", missing, refused}));
  ASSERT_EQ(view->boxes.size(), 1u);
  EXPECT_EQ(view->boxes[0].kind, Kind::Warning);
  EXPECT_EQ(view->boxes[0].text, missing + "\nPath does not exist.\nCheck the path and try again.");
  EXPECT_EQ(view->questions,
            (std::vector<std::string>{refused + "\nThis file does not exist.\nCreate the file?",
                                      taken + "\nThis file does not exist.\nCreate the file?"}));
  EXPECT_EQ(logic->LogPath(), taken);
  EXPECT_EQ(StoredLogPath(), taken);
  EXPECT_TRUE(view->saveLog);
  EXPECT_FALSE(std::filesystem::exists(taken));  // the choice creates no file

  // The next dialog starts with the last choice; an existing file needs no question.
  WriteAll(refused, "x");
  view->fileAnswers = {refused};
  logic->cmdSelectLogDirClick();
  EXPECT_EQ(view->fileRequests.back(), taken);
  // Still the two questions from before: this file exists, so there is nothing to create.
  EXPECT_EQ(view->questions.size(), 2u);
  EXPECT_EQ(logic->LogPath(), refused);
}

TEST_F(LogChoiceTest, ADialogThatChecksThePathIsNotSecondGuessed) {
  // The file does not exist, which would otherwise bring a question; a dialog that has done its
  // own checking makes the logic take the name as it is.
  view->dialogChecksPath = true;
  const std::string name = folder.File("new.log");
  view->fileAnswers = {name};
  logic->cmdSelectLogDirClick();
  EXPECT_TRUE(view->questions.empty());
  EXPECT_TRUE(view->boxes.empty());
  EXPECT_EQ(logic->LogPath(), name);
}

TEST_F(LogChoiceTest, APathTheNextStartCouldNotReadBackIsRefused) {
  const std::string kept = folder.File("kept.log");
  WriteAll(kept, "");
  view->fileAnswers = {kept};
  logic->cmdSelectLogDirClick();
  ASSERT_EQ(logic->LogPath(), kept);
  // Unticked by hand, so that a refused choice can be seen to leave the tick alone, besides the
  // path and the setting.
  view->saveLog = false;

  // Names of exactly the longest length and one more, in the same existing folder.
  const std::string prefix = folder.File("");
  // Lengths are unsigned, so a longer temporary folder would make the subtraction below wrap round
  // to a huge count.
  ASSERT_LT(prefix.size() + 4, kMaxLogPathLength);
  // The 4 is for ".log". With a limit of 255 and a folder of 30 characters, 221 letters give 30 +
  // 221 + 4 = 255; taking away 3 instead adds one letter and gives 256.
  const std::string longest =
      prefix + std::string(kMaxLogPathLength - prefix.size() - 4, 'a') + ".log";
  const std::string tooLong =
      prefix + std::string(kMaxLogPathLength - prefix.size() - 3, 'a') + ".log";
  ASSERT_EQ(longest.size(), kMaxLogPathLength);
  ASSERT_EQ(tooLong.size(), kMaxLogPathLength + 1);

  view->fileAnswers = {tooLong};
  logic->cmdSelectLogDirClick();
  ASSERT_EQ(view->boxes.size(), 1u);
  EXPECT_EQ(view->boxes[0].kind, Kind::Warning);
  // A search from the end that may only match at position 0 is a test for the beginning of the
  // text.
  EXPECT_EQ(view->boxes[0].text.rfind(tooLong + "\n", 0), 0u);
  EXPECT_NE(view->boxes[0].text.find("255"), std::string::npos);
  EXPECT_TRUE(view->questions.empty());
  EXPECT_EQ(view->fileRequests.size(), 2u);  // refused, not asked again
  EXPECT_EQ(logic->LogPath(), kept);
  EXPECT_EQ(StoredLogPath(), kept);
  EXPECT_FALSE(view->saveLog);

  // The longest that fits is taken, and found again at the next start.
  view->fileAnswers = {longest};
  logic->cmdSelectLogDirClick();
  EXPECT_EQ(logic->LogPath(), longest);
  // A fresh start reads the setting back, which shows that a path of the full length survives
  // storing whole.
  Start();
  EXPECT_TRUE(view->saveLog);
  EXPECT_EQ(logic->LogPath(), longest);
}

TEST_F(LogChoiceTest, ChosenFileReceivesTheRecordOfTheNextRun) {
  const std::string path = folder.File("run.log");
  view->fileAnswers = {path};
  logic->cmdSelectLogDirClick();
  // The path and the tick come from the stored setting here, not from the dialog just used.
  Start();
  logic->cmdStartTestClick();
  // The record has one word for each of the seven items and ends in an empty line, with carriage
  // return and line feed.
  EXPECT_NE(ReadAll(path).find("PASS PASS PASS PASS PASS PASS PASS \r\n\r\n"), std::string::npos);
}

#ifndef _WIN32
TEST_F(LogChoiceTest, ALogTheProgramRefusesIsToldWithItsReasonAfterTheRun) {
  // The rule on hard links applies to a program run as root, so for another user there is nothing
  // to see and the test is skipped.
  if (::geteuid() != 0) GTEST_SKIP() << "the rule is for a program run as root";
  const std::string other = folder.File("other");
  WriteAll(other, "kept\n");
  const std::string path = folder.File("run.log");
  // Both names now lead to the same file, whose link count is 2; a record written to run.log would
  // change what "other" holds.
  std::filesystem::create_hard_link(other, path);
  view->fileAnswers = {path};
  logic->cmdSelectLogDirClick();
  logic->cmdStartTestClick();
  ASSERT_EQ(view->boxes.size(), 3u);
  // The log's own box says what the operator sees with any file that will not open.
  EXPECT_EQ(view->boxes[0].text, "Unable to open file !");
  EXPECT_EQ(view->boxes[1].text, kComplete);
  EXPECT_EQ(view->boxes[2].kind, Kind::Warning);
  EXPECT_EQ(view->boxes[2].text,
            "The log record was not written: it has 2 hard links, and a program run as root "
            "writes only to a file with one");
  // Read through the other name, the content is unchanged, so the refusal came before anything was
  // written or truncated.
  EXPECT_EQ(ReadAll(other), "kept\n");
}
#endif

}  // namespace
}  // namespace zelta::testing
