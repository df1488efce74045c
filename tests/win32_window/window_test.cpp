// zelta.exe on the simulated PC, driven from another process through its controls: every control is
// found by its ID, clicked with the messages a click produces, and read back (texts, ticks, enabled
// state, and the glyph a picture shows from its window property). Every wait is bounded.

#include <regex>
#include <string>

#include "window_driver.h"

namespace zelta::win32 {
namespace {
TEST(WindowTest, WholeRunOnTheDefaultScenario) {
  Zelta zelta("--simulate");
  ASSERT_TRUE(zelta.Started());
  const HWND main = zelta.WaitForWindow(kMainWindowClass);
  ASSERT_NE(main, nullptr) << "the main window did not appear";
  const HWND panel = GetDlgItem(main, IDC_TePanel1);
  const auto control = [&](int id) { return GetDlgItem(id < IDC_lblMsg ? main : panel, id); };

  // Start-up: the title, both drives listed with the supported one chosen, every item offered.
  EXPECT_EQ(Text(main), "ZELTA v1.0.8 ");
  EXPECT_EQ(zelta.Find(kSplashWindowClass), nullptr);
  const HWND drives = control(IDC_cboDrives);
  ASSERT_EQ(Send(drives, CB_GETCOUNT), 2);
  // The closed list shows the chosen line (list texts themselves do not cross processes).
  EXPECT_EQ(Send(drives, CB_GETCURSEL), 1);
  EXPECT_EQ(Text(drives).substr(0, 35), " 1-0-1-0 E:KALDOR  CD-RW  KD4411R  ");
  EXPECT_EQ(Text(control(IDC_lblMsg)), "Ready !");
  EXPECT_TRUE(IsWindowEnabled(control(IDC_cmdStartTest)));
  EXPECT_FALSE(IsWindowVisible(control(IDC_lblItem)));
  EXPECT_FALSE(Ticked(control(IDC_chkSaveLog)));
  EXPECT_EQ(Glyph(control(IDC_Image1)), kOpenFolder);
  for (int n = 0; n < 7; ++n) {
    EXPECT_TRUE(Ticked(control(IDC_chkItem(n)))) << n;
    EXPECT_TRUE(IsWindowEnabled(control(IDC_chkItem(n)))) << n;
    EXPECT_EQ(Glyph(control(IDC_imgItemPass(n))), kGreyLamp) << n;
    EXPECT_EQ(Glyph(control(IDC_imgItemFail(n))), kGreyLamp) << n;
  }
  EXPECT_EQ(Text(control(IDC_imgItemPass(0))), "Laser Pass lamp: unlit, Laser has not run");
  // An offered item cannot be unticked.
  Click(control(IDC_chkItem(2)));
  Sleep(200);
  EXPECT_TRUE(Ticked(control(IDC_chkItem(2))));

  // The log file: chosen in the system's dialog, a new name, created once the operator agrees
  // in a box of the window's own look.
  const std::string logPath = TempLogPath();
  Click(control(IDC_Image1));
  const HWND chooser = zelta.WaitForWindow(kDialogClass);
  ASSERT_NE(chooser, nullptr) << "the log-file dialog did not open";
  HWND name = GetDlgItem(chooser, 0x47C);                  // cmb13: the file name
  if (name == nullptr) name = GetDlgItem(chooser, 0x480);  // edt1
  ASSERT_NE(name, nullptr);
  Send(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(logPath.c_str()));
  Press(chooser, IDOK);
  const HWND prompt = zelta.WaitForWindow(kBoxClass);
  ASSERT_NE(prompt, nullptr) << "no question before creating the file";
  EXPECT_EQ(Text(prompt), "Confirm");
  EXPECT_EQ(BoxButtons(prompt).texts, "&Yes;&No;");
  ASSERT_TRUE(WaitOpaque(prompt));
  ExpectDrawnLabel(GetDlgItem(prompt, IDYES), "Yes", "&Yes");
  ExpectDrawnLabel(GetDlgItem(prompt, IDNO), "No", "&No");
  Press(prompt, IDYES);
  ASSERT_TRUE(WaitFor([&] { return Ticked(control(IDC_chkSaveLog)); }));
  EXPECT_EQ(zelta.Find(kDialogClass), nullptr);

  // The run: every lamp green, the record appended, then the completion box.
  Click(control(IDC_cmdStartTest));
  const HWND done = zelta.WaitForWindow(kBoxClass, "Test Complete !");
  ASSERT_NE(done, nullptr) << "no completion box";
  const HWND text = GetDlgItem(done, IDC_TeMsgText);
  EXPECT_EQ(Text(text), "               Test Complete !                              ");
  EXPECT_EQ(TextColour(text), GetSysColor(COLOR_WINDOWTEXT));
  EXPECT_EQ(Text(done), "Information");
  EXPECT_EQ(BoxButtons(done).texts, "OK;");
  for (int n = 0; n < 7; ++n) {
    EXPECT_EQ(Glyph(control(IDC_imgItemPass(n))), kGreenLamp) << n;
    EXPECT_EQ(Glyph(control(IDC_imgItemFail(n))), kGreyLamp) << n;
  }
  EXPECT_EQ(Text(control(IDC_imgItemPass(6))),
            "Spindle Motor Pass lamp: lit, Spindle Motor passed");
  EXPECT_FALSE(IsWindowEnabled(control(IDC_cmdStartTest)));
  // The window waits for the box.
  EXPECT_FALSE(IsWindowEnabled(main));
  const std::string record = ReadFile(logPath);
  EXPECT_TRUE(std::regex_match(record, std::regex("TEST DATE - [^\r\n]+ [^\r\n]+\r\n"
                                                  "-{36}\r\n"
                                                  "(PASS ){7}\r\n\r\n")))
      << record;
  // Space on OK closes it, as a click does.
  Key(done, VK_SPACE);
  EXPECT_TRUE(WaitFor([&] { return !IsWindow(done); }));
  EXPECT_TRUE(WaitFor([&] { return Text(control(IDC_lblMsg)) == "Ready !"; }));
  EXPECT_TRUE(WaitFor([&] { return IsWindowEnabled(control(IDC_cmdStartTest)) != FALSE; }));
  EXPECT_TRUE(IsWindowEnabled(main));

  Click(control(IDC_cmdExit));
  EXPECT_EQ(zelta.WaitForExit(), 0);
  DeleteFileA(logPath.c_str());
}

TEST(WindowTest, RowsAsDrawn) {
  Zelta zelta("--simulate");
  const HWND main = zelta.WaitForShownMainWindow();
  ASSERT_NE(main, nullptr);
  // Nothing of the pointer's over the panel (a hint).
  const RECT outer = RectOf(main);
  SetCursorPos(outer.right + 20, outer.bottom + 20);
  Sleep(300);
  const Picture panel = Capture(RectOf(GetDlgItem(main, IDC_TePanel1)));
  for (const std::string& fault : RowLayoutFaults(panel, Scaled(100) / 100.0)) {
    ADD_FAILURE() << fault;
  }
  PostMessageA(main, WM_CLOSE, 0, 0);
  EXPECT_EQ(zelta.WaitForExit(), 0);
}

TEST(WindowTest, FailedItemsLightTheirFailLamp) {
  // Memory and Spindle Motor fail; Save Log is not ticked, so no file is asked for.
  Zelta zelta("--simulate=failing-item");
  ASSERT_TRUE(zelta.Started());
  const HWND main = zelta.WaitForWindow(kMainWindowClass);
  ASSERT_NE(main, nullptr);
  const HWND panel = GetDlgItem(main, IDC_TePanel1);
  const HWND done = RunToTheEnd(zelta, panel);
  ASSERT_NE(done, nullptr) << "no completion box";
  for (int n = 0; n < 7; ++n) {
    const bool fails = n == 1 || n == 6;
    EXPECT_EQ(Glyph(GetDlgItem(panel, IDC_imgItemPass(n))), fails ? kGreyLamp : kGreenLamp) << n;
    EXPECT_EQ(Glyph(GetDlgItem(panel, IDC_imgItemFail(n))), fails ? kRedLamp : kGreyLamp) << n;
  }
  // The red lamp says why, to the pointer (its hint) and to screen readers (its name).
  EXPECT_EQ(Text(GetDlgItem(panel, IDC_imgItemFail(1))),
            "Memory Fail lamp: lit, Memory failed. The drive reported that the test failed.");
  EXPECT_EQ(Text(GetDlgItem(panel, IDC_imgItemFail(0))), "Laser Fail lamp: unlit, Laser passed");
  Screenshot("windows-box", {main, done});
  Key(done, VK_RETURN);
  EXPECT_TRUE(WaitFor([&] { return !IsWindow(done); }));
  EXPECT_TRUE(
      WaitFor([&] { return IsWindowEnabled(GetDlgItem(panel, IDC_cmdStartTest)) != FALSE; }));
  Screenshot("windows-screenshot", {main});
  // The red lamp's hint: why, in a sentence, where the other hints show.
  const HWND why = RestOn(zelta, GetDlgItem(panel, IDC_imgItemFail(1)),
                          "The drive reported that the test failed.");
  EXPECT_NE(why, nullptr) << "no reason on the red lamp";
  if (why != nullptr) Screenshot("windows-reason", {main, why});
  Click(GetDlgItem(panel, IDC_cmdExit));
  EXPECT_EQ(zelta.WaitForExit(), 0);
}

TEST(WindowTest, NineFamilyReachesItsDrivesThroughAspi) {
  // Windows 98: drives are found and tested through ASPI, so their lines carry no drive letter.
  Zelta zelta("--simulate=9x-aspi");
  const HWND main = zelta.WaitForWindow(kMainWindowClass);
  ASSERT_NE(main, nullptr);
  const std::string line = Text(GetDlgItem(main, IDC_cboDrives));
  EXPECT_TRUE(
      std::regex_match(line, std::regex(" [0-9]-[0-9]-[0-9]-0 KALDOR  CD-RW  KD4411R   1.20")))
      << line;
  const HWND done = RunToTheEnd(zelta, GetDlgItem(main, IDC_TePanel1));
  ASSERT_NE(done, nullptr) << "no completion box";
  for (int n = 0; n < 7; ++n) {
    EXPECT_EQ(Glyph(GetDlgItem(GetDlgItem(main, IDC_TePanel1), IDC_imgItemPass(n))), kGreenLamp)
        << n;
  }
  Press(done, IDOK);
  EXPECT_TRUE(WaitFor([&] { return !IsWindow(done); }));
  PostMessageA(main, WM_CLOSE, 0, 0);
  EXPECT_EQ(zelta.WaitForExit(), 0);
}

struct Refusal {
  const char* scenario;
  const char* message;
  WPARAM key;  // how the box is closed
};

TEST(WindowTest, RefusedStartUpShowsItsBoxAboveTheSplashAndEnds) {
  const Refusal refusals[] = {
      {"no-drive",
       "No Drive Detected!\n\nPlease verify the power and IDE connections to drive and make sure "
       "IDE settings in BIOS are correct.\n",
       VK_RETURN},
      {"unsupported-only",
       "Unsupported Drive Detected! \n\nDrive detected but is not supported by this program.\n",
       VK_ESCAPE},
  };
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(refusal.scenario);
    Zelta zelta(std::string("--simulate=") + refusal.scenario);
    ASSERT_TRUE(zelta.Started());
    const HWND box = zelta.WaitForWindow(kBoxClass);
    ASSERT_NE(box, nullptr) << "no box";
    const HWND text = GetDlgItem(box, IDC_TeMsgText);
    EXPECT_EQ(Text(text), refusal.message);
    EXPECT_EQ(TextColour(text), RGB(128, 0, 0));
    EXPECT_EQ(Text(box), "Error");
    EXPECT_EQ(BoxButtons(box).texts, "OK;");
    EXPECT_EQ(zelta.Find(kMainWindowClass), nullptr);
    // The splash stays up, and the box stands above it, on the screen too (with a window
    // manager as well: see CMakeLists.txt), covering it whole.
    const HWND splash = zelta.Find(kSplashWindowClass);
    ASSERT_NE(splash, nullptr);
    EXPECT_NE(GetWindowLongPtrA(box, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
    EXPECT_TRUE(Above(box, splash));
    ASSERT_TRUE(WaitOpaque(box));
    Sleep(500);
    ExpectDrawnLabel(GetDlgItem(box, IDOK), "OK");
    RECT covered = RectOf(splash);
    InflateRect(&covered, Scaled(8), Scaled(8));
    RECT both{};
    const RECT shape = RectOf(box);
    UnionRect(&both, &shape, &covered);
    EXPECT_TRUE(both == shape) << "a sliver of the splash shows around the box";
    if (refusal.key == VK_RETURN) Screenshot("windows-refused", {splash, box});
    Key(box, refusal.key);
    EXPECT_EQ(zelta.WaitForExit(), 0);
  }
}

TEST(WindowTest, WithoutOptionsItSearchesTheMachinesOwnDrives) {
  // Here that is Wine, without a drive of the supported model: D: when scripts/windows.sh made it
  // a CD-ROM drive letter with nothing behind it, else no drive at all.
  Zelta zelta("");
  ASSERT_TRUE(zelta.Started());
  const HWND box = zelta.WaitForWindow(kBoxClass);
  ASSERT_NE(box, nullptr) << "no box";
  const std::string text = AllText(box);
  EXPECT_TRUE(text.find("No Drive Detected!") != std::string::npos ||
              text.find("Unsupported Drive Detected!") != std::string::npos)
      << text;
  Press(box, IDOK);
  EXPECT_EQ(zelta.WaitForExit(), 0);
}

TEST(WindowTest, UsageErrorWithoutAConsoleIsShownInTheWindowsOwnBox) {
  Zelta zelta("--no-such-option", Zelta::Start::WithoutOutput);
  ASSERT_TRUE(zelta.Started());
  const HWND box = zelta.WaitForWindow(kBoxClass, "Try 'zelta --help'.");
  ASSERT_NE(box, nullptr) << "no box (the system's, or none)";
  EXPECT_EQ(Text(box), "Error");
  EXPECT_NE(Text(GetDlgItem(box, IDC_TeMsgText)).find("--no-such-option"), std::string::npos);
  Press(box, IDOK);
  EXPECT_EQ(zelta.WaitForExit(), 2);
}

TEST(WindowTest, TheSelectedDriveLeavingIsSaidAndAnOpenListFitsItsLines) {
  // F: is selected at start-up and taken out at 12 s, while the operator holds the list open.
  const std::string scenario = TempLogPath() + ".json";
  std::ofstream(scenario) << R"({ "drives": [
      { "letter": "E", "port": 1, "target": 0, "model": "kd4411r", "medium": true },
      { "letter": "F", "port": 2, "target": 0, "model": "kd4411r", "medium": true,
        "plugged": [[0, 12]] },
      { "letter": "G", "port": 2, "target": 1, "model": "cdrom", "plugged": [[0, 12]] } ] })";
  Zelta zelta("\"--simulate=" + scenario + "\"", Zelta::Start::OnARealClock);
  ASSERT_TRUE(zelta.Started());
  const HWND main = zelta.WaitForWindow(kMainWindowClass);
  ASSERT_NE(main, nullptr);
  const HWND list = GetDlgItem(main, IDC_cboDrives);
  ASSERT_EQ(Send(list, CB_GETCOUNT), 3);
  Send(list, CB_SHOWDROPDOWN, TRUE);
  ASSERT_TRUE(WaitFor([&] { return Send(list, CB_GETCOUNT) == 1; })) << "F: did not leave";
  const HWND status = GetDlgItem(GetDlgItem(main, IDC_TePanel1), IDC_lblMsg);
  EXPECT_TRUE(WaitFor([&] { return Text(status) == "Selected drive removed !\nReady !"; }))
      << Text(status);
  // Still open, one line high now (and a border), not the three lines it opened with.
  EXPECT_TRUE(Send(list, CB_GETDROPPEDSTATE));
  const HWND shown = zelta.Find("ComboLBox");
  ASSERT_NE(shown, nullptr) << "no open list on the screen";
  const RECT dropped = RectOf(shown);
  EXPECT_LE(dropped.bottom - dropped.top, Send(list, CB_GETITEMHEIGHT, 0) + Scaled(4));
  Send(list, CB_SHOWDROPDOWN, FALSE);
  PostMessageA(main, WM_CLOSE, 0, 0);
  EXPECT_EQ(zelta.WaitForExit(), 0);
  DeleteFileA(scenario.c_str());
}

TEST(WindowTest, DriveWithoutTheFeatureCannotStart) {
  Zelta zelta("--simulate=no-feature");
  ASSERT_TRUE(zelta.Started());
  const HWND main = zelta.WaitForWindow(kMainWindowClass);
  ASSERT_NE(main, nullptr);
  const HWND panel = GetDlgItem(main, IDC_TePanel1);
  EXPECT_EQ(Text(GetDlgItem(panel, IDC_lblMsg)), "This drive does not have this feature !");
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(panel, IDC_cmdStartTest)));
  for (int n = 0; n < 7; ++n) {
    EXPECT_FALSE(Ticked(GetDlgItem(panel, IDC_chkItem(n)))) << n;
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(panel, IDC_chkItem(n)))) << n;
  }
  // Alt+F4 ends the program as Exit does.
  PostMessageA(main, WM_SYSKEYDOWN, VK_F4, 1 | (1u << 29));
  EXPECT_EQ(zelta.WaitForExit(), 0);
}

TEST(WindowTest, FrameOfItsOwn) {
  Zelta zelta("--simulate");
  ASSERT_TRUE(zelta.Started());
  const HWND main = zelta.WaitForWindow(kMainWindowClass);
  ASSERT_NE(main, nullptr);
  const HWND panel = GetDlgItem(main, IDC_TePanel1);
  const auto button = [&](int id) { return GetDlgItem(main, id); };

  // No caption or border of the system's; the panel has the design's size inside the frame.
  const LONG_PTR style = GetWindowLongPtrA(main, GWL_STYLE);
  EXPECT_EQ(style & WS_CAPTION, 0);
  EXPECT_NE(style & WS_POPUP, 0);
  const RECT outer = RectOf(main);
  EXPECT_EQ(outer.right - outer.left, Scaled(490 + 11));
  EXPECT_EQ(outer.bottom - outer.top, Scaled(280 + 29));
  // The panel has the design's width and stands wholly inside the frame.
  const RECT panelRect = RectOf(panel);
  EXPECT_EQ(panelRect.right - panelRect.left, Scaled(481));
  EXPECT_LE(panelRect.right, outer.right - Scaled(6));
  EXPECT_LE(panelRect.bottom, outer.bottom - Scaled(6));
  EXPECT_GE(panelRect.top, outer.top + Scaled(23));
  for (int id = IDC_btnSystemMenu; id <= IDC_btnClose; ++id) {
    EXPECT_TRUE(IsWindowVisible(button(id))) << id;
  }

  // Alt+- opens the window menu (a window manager keeps Alt+Space), and so does Alt+Space; the
  // system's cancel closes it.
  for (const LPARAM key : {'-', ' '}) {
    PostMessageA(main, WM_SYSCOMMAND, SC_KEYMENU, key);
    EXPECT_NE(zelta.WaitForWindow("#32768"), nullptr) << "no window menu for Alt+" << char(key);
    PostMessageA(main, WM_CANCELMODE, 0, 0);
    EXPECT_TRUE(WaitFor([&] { return zelta.Find("#32768") == nullptr; }));
  }

  // Roll-up folds the window to its caption and back.
  Click(button(IDC_btnRollUp));
  EXPECT_TRUE(WaitFor([&] {
    const RECT r = RectOf(main);
    return r.bottom - r.top == Scaled(29) && !IsWindowVisible(panel);
  }));
  EXPECT_EQ(Text(button(IDC_btnRollUp)), "Roll down");
  Click(button(IDC_btnRollUp));
  EXPECT_TRUE(WaitFor([&] { return RectOf(main) == outer && IsWindowVisible(panel); }));
  EXPECT_EQ(Text(button(IDC_btnRollUp)), "Roll up");

  // Maximise fills the work area and comes back. Under a busy processor Wine may still hold the
  // X server's word on the last fold's size and apply it after the maximise (the window is then
  // zoomed at its old size): the window's own queue is gone through until its size has stood
  // still for half a second first.
  const auto press = [&](int id) { SendMessageA(button(id), BM_CLICK, 0, 0); };
  int still = 0;
  RECT last = RectOf(main);
  for (int looks = 0; still < 10 && looks < 200; ++looks, Sleep(50)) {
    SendMessageTimeoutA(main, WM_NULL, 0, 0, SMTO_NORMAL, 5000, nullptr);
    const RECT now = RectOf(main);
    still = now == last ? still + 1 : 0;
    last = now;
  }
  press(IDC_btnMaximise);
  RECT work{};
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  EXPECT_TRUE(WaitFor([&] { return IsZoomed(main) && RectOf(main) == work; }))
      << "zoomed " << IsZoomed(main) << ", at " << RectOf(main).left << "," << RectOf(main).top
      << " " << RectOf(main).right << "," << RectOf(main).bottom << ", work area " << work.left
      << "," << work.top << " " << work.right << "," << work.bottom;
  EXPECT_EQ(Text(button(IDC_btnMaximise)), "Restore");
  press(IDC_btnMaximise);
  EXPECT_TRUE(WaitFor([&] { return !IsZoomed(main) && RectOf(main) == outer; }));

  // To the notification area: the window goes; the icon's click (the shell's message) brings
  // it back.
  Click(button(IDC_btnTray));
  EXPECT_TRUE(WaitFor([&] { return !IsWindowVisible(main); }));
  PostMessageA(main, WM_APP + 25, 1, WM_LBUTTONUP);
  EXPECT_TRUE(WaitFor([&] { return IsWindowVisible(main) != FALSE; }));

  // Start fades towards its hot face under the mouse and back when it leaves.
  const HWND start = GetDlgItem(panel, IDC_cmdStartTest);
  const RECT startRect = RectOf(start);
  SetCursorPos((startRect.left + startRect.right) / 2, (startRect.top + startRect.bottom) / 2);
  EXPECT_TRUE(WaitFor([&] { return Hover(start) == 255; }, 5000)) << Hover(start);
  SetCursorPos(outer.left - 20 > 0 ? outer.left - 20 : outer.right + 20, outer.top + 5);
  EXPECT_TRUE(WaitFor([&] { return Hover(start) == 0; }, 5000)) << Hover(start);

  // Close during a run: the run goes on to its end, and the program ends once its box is gone.
  Click(start);
  Click(button(IDC_btnClose));
  const HWND done = zelta.WaitForWindow(kBoxClass, "Test Complete !");
  ASSERT_NE(done, nullptr) << "the run did not reach its end";
  EXPECT_TRUE(IsWindow(main));
  // Exit, greyed, says that the program ends with the run.
  EXPECT_FALSE(IsWindowEnabled(GetDlgItem(panel, IDC_cmdExit)));
  Press(done, IDOK);
  EXPECT_EQ(zelta.WaitForExit(), 0);
}

TEST(WindowTest, MaximisedIsPaintedWhole) {
  // Wine leaves maximising to the window manager: without one the window keeps its size.
  char manager[64] = {};
  if (GetEnvironmentVariableA("ZELTA_WINDOW_MANAGER", manager, sizeof manager) == 0) {
    GTEST_SKIP() << "needs a window manager (under_window_manager.sh)";
  }
  Zelta zelta("--simulate");
  const HWND main = zelta.WaitForShownMainWindow();
  ASSERT_NE(main, nullptr);
  Click(GetDlgItem(main, IDC_btnMaximise));
  ASSERT_TRUE(WaitFor([&] { return IsZoomed(main) != FALSE; }));
  SetCursorPos(0, 0);
  Sleep(1000);
  // Under the caption, right of the folder icon, down to the panel: the window's own colour.
  const RECT outer = RectOf(main);
  const RECT panel = RectOf(GetDlgItem(main, IDC_TePanel1));
  const Picture band = Capture(
      {outer.left + Scaled(460), outer.top + Scaled(24), outer.right - Scaled(12), panel.top - 1});
  const auto windowColoured = std::count(band.pixels.begin(), band.pixels.end(), 0xCDD8EAu);
  EXPECT_EQ(windowColoured, static_cast<long>(band.pixels.size())) << "a band left unpainted";
  PostMessageA(main, WM_CLOSE, 0, 0);
  EXPECT_EQ(zelta.WaitForExit(), 0);
}

TEST(WindowTest, HintOverADisabledControl) {
  Zelta zelta("--simulate=no-feature");
  const HWND main = zelta.WaitForShownMainWindow();
  ASSERT_NE(main, nullptr);
  const HWND start = GetDlgItem(GetDlgItem(main, IDC_TePanel1), IDC_cmdStartTest);
  ASSERT_FALSE(IsWindowEnabled(start));
  EXPECT_NE(RestOn(zelta, start, "Click here to start self test"), nullptr)
      << "no hint over the disabled Start";
  PostMessageA(main, WM_CLOSE, 0, 0);
  EXPECT_EQ(zelta.WaitForExit(), 0);
}

// The session ending while the completion box waits: the run was kept before the box came up, the
// box is answered for the operator, the run ends with its tray load, and the window closes after
// it; the system was asked to wait for that.
TEST(WindowTest, TheSessionEndingAnswersTheBoxAndClosesAfterTheRun) {
  char temp[MAX_PATH] = {};
  GetTempPathA(sizeof temp, temp);
  const std::string state =
      std::string(temp) + "zelta-window-session-" + std::to_string(GetCurrentProcessId());
  CreateDirectoryA(state.c_str(), nullptr);
  const std::string history = state + "\\ZELTA\\history.jsonl";
  DeleteFileA(history.c_str());
  SetEnvironmentVariableA("LOCALAPPDATA", state.c_str());
  Zelta zelta("--simulate");
  SetEnvironmentVariableA("LOCALAPPDATA", nullptr);
  ASSERT_TRUE(zelta.Started());
  const HWND main = zelta.WaitForWindow(kMainWindowClass);
  ASSERT_NE(main, nullptr);
  Click(GetDlgItem(GetDlgItem(main, IDC_TePanel1), IDC_cmdStartTest));
  const HWND done = zelta.WaitForWindow(kBoxClass, "Test Complete !");
  ASSERT_NE(done, nullptr) << "no completion box";
  EXPECT_NE(ReadFile(history).find("\"ended\":\"completed\""), std::string::npos);

  EXPECT_EQ(Send(main, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), FALSE);
  EXPECT_TRUE(WaitFor([&] { return !IsWindow(done); }));
  EXPECT_EQ(zelta.WaitForExit(), 0);
  DeleteFileA(history.c_str());
  RemoveDirectoryA((state + "\\ZELTA").c_str());
  RemoveDirectoryA(state.c_str());
}

}  // namespace
}  // namespace zelta::win32
