// zelta.exe on the simulated PC, driven from another process through its controls: every control is
// found by its ID, clicked with the messages a click produces, and read back (texts, ticks, enabled
// state, and the glyph a picture shows from its window property). Every wait is bounded.

#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, which it needs.
#include <commctrl.h>

#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "app/image_list_glyphs.h"
#include "control_ids.h"

namespace zelta::win32 {
namespace {

constexpr DWORD kWaitMs = 30000;
constexpr DWORD kStepMs = 20;
// ImageList1's glyphs as the window shows them.
constexpr int kRedLamp = ImageListGlyphs::kRedLamp;
constexpr int kGreenLamp = ImageListGlyphs::kGreenLamp;
constexpr int kGreyLamp = ImageListGlyphs::kGreyLamp;
constexpr int kOpenFolder = ImageListGlyphs::kOpenFolder;

// Retries until the condition holds or the time is up.
template <typename Condition>
bool WaitFor(Condition condition, DWORD timeoutMs = kWaitMs) {
  const ULONGLONG end = GetTickCount64() + timeoutMs;
  for (;;) {
    if (condition()) return true;
    if (GetTickCount64() >= end) return false;
    Sleep(kStepMs);
  }
}

std::string Text(HWND window) {
  char buffer[1024] = {};
  DWORD_PTR length = 0;
  SendMessageTimeoutA(window, WM_GETTEXT, sizeof buffer, reinterpret_cast<LPARAM>(buffer),
                      SMTO_ABORTIFHUNG, 5000, &length);
  return buffer;
}

std::string ClassOf(HWND window) {
  char name[64] = {};
  GetClassNameA(window, name, sizeof name);
  return name;
}

LRESULT Send(HWND window, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
  DWORD_PTR result = 0;
  SendMessageTimeoutA(window, message, wParam, lParam, SMTO_ABORTIFHUNG, 5000, &result);
  return static_cast<LRESULT>(result);
}

int Glyph(HWND picture) {
  return static_cast<int>(reinterpret_cast<INT_PTR>(GetPropA(picture, kGlyphProperty))) - 1;
}

COLORREF TextColour(HWND text) {
  return static_cast<COLORREF>(reinterpret_cast<INT_PTR>(GetPropA(text, kTextColourProperty)) - 1);
}

int Hover(HWND button) {
  return static_cast<int>(reinterpret_cast<INT_PTR>(GetPropA(button, kHoverProperty))) - 1;
}

RECT RectOf(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  return r;
}

bool operator==(const RECT& a, const RECT& b) {
  return EqualRect(&a, &b) != FALSE;
}

int Scaled(int designPixels) {
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return MulDiv(designPixels, dpi, 96);
}

bool Ticked(HWND box) {
  return Send(box, BM_GETCHECK) == BST_CHECKED;
}

// A click as the mouse gives it, at the control's centre.
void Click(HWND control) {
  RECT r{};
  GetClientRect(control, &r);
  const LPARAM at = MAKELPARAM(r.right / 2, r.bottom / 2);
  PostMessageA(control, WM_LBUTTONDOWN, MK_LBUTTON, at);
  PostMessageA(control, WM_LBUTTONUP, 0, at);
}

BOOL CALLBACK AppendText(HWND child, LPARAM all) {
  *reinterpret_cast<std::string*>(all) += "\n" + Text(child);
  return TRUE;
}

// Every text of a window and its children, one per line.
std::string AllText(HWND window) {
  std::string text = Text(window);
  EnumChildWindows(window, &AppendText, reinterpret_cast<LPARAM>(&text));
  return text;
}

struct Search {
  DWORD processId;
  const char* className;
  const std::string* containing;
  HWND found;
};

BOOL CALLBACK Match(HWND window, LPARAM data) {
  auto* s = reinterpret_cast<Search*>(data);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner != s->processId || !IsWindowVisible(window) || ClassOf(window) != s->className) {
    return TRUE;
  }
  if (!s->containing->empty() && AllText(window).find(*s->containing) == std::string::npos) {
    return TRUE;
  }
  s->found = window;
  return FALSE;
}

class Zelta {
 public:
  // Starts zelta.exe with the arguments on the virtual clock of the simulated PC.
  explicit Zelta(const std::string& arguments) {
    SetEnvironmentVariableA("ZELTA_VIRTUAL_CLOCK", "1");
    std::string command = "\"" + std::string(ZELTA_EXE) + "\" " + arguments;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    started = CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                             &startup, &process) != FALSE;
  }
  ~Zelta() {
    if (!started) return;
    if (WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT) {
      TerminateProcess(process.hProcess, 99);
      WaitForSingleObject(process.hProcess, kWaitMs);
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  Zelta(const Zelta&) = delete;
  Zelta& operator=(const Zelta&) = delete;

  bool Started() const { return started; }

  // A visible top-level window of the program of the class (and holding the text, when given).
  HWND Find(const char* className, const std::string& containing = "") const {
    Search search{process.dwProcessId, className, &containing, nullptr};
    EnumWindows(&Match, reinterpret_cast<LPARAM>(&search));
    return search.found;
  }

  HWND WaitForWindow(const char* className, const std::string& containing = "") const {
    HWND found = nullptr;
    WaitFor([&] { return (found = Find(className, containing)) != nullptr; });
    return found;
  }

  // Waits for the program to end; its exit code, or -1 when it did not end in time.
  int WaitForExit() const {
    if (WaitForSingleObject(process.hProcess, kWaitMs) != WAIT_OBJECT_0) return -1;
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    return static_cast<int>(code);
  }

 private:
  PROCESS_INFORMATION process{};
  bool started = false;
};

constexpr char kDialogClass[] = "#32770";

// Answers a box or dialog with one of its buttons.
void Press(HWND dialog, int buttonId) {
  PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(buttonId, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(dialog, buttonId)));
}

constexpr char kBoxClass[] = "TeMsg";

struct Buttons {
  int count = 0;
  std::string texts;
};

BOOL CALLBACK CountButton(HWND child, LPARAM data) {
  const int id = GetDlgCtrlID(child);
  if (ClassOf(child) == "Button" && id != IDC_btnSystemMenu && id != IDC_btnClose) {
    auto* buttons = reinterpret_cast<Buttons*>(data);
    ++buttons->count;
    buttons->texts += Text(child) + ";";
  }
  return TRUE;
}

// The buttons of a box besides its caption's.
Buttons BoxButtons(HWND box) {
  Buttons buttons;
  EnumChildWindows(box, &CountButton, reinterpret_cast<LPARAM>(&buttons));
  return buttons;
}

struct ZOrder {
  HWND first;
  HWND second;
  int firstAt = -1;
  int secondAt = -1;
  int index = 0;
};

BOOL CALLBACK Rank(HWND window, LPARAM data) {
  auto* z = reinterpret_cast<ZOrder*>(data);
  if (window == z->first) z->firstAt = z->index;
  if (window == z->second) z->secondAt = z->index;
  ++z->index;
  return TRUE;
}

// True when upper stands above lower among the screen's top-level windows.
bool Above(HWND upper, HWND lower) {
  ZOrder z{upper, lower};
  EnumWindows(&Rank, reinterpret_cast<LPARAM>(&z));
  return z.firstAt >= 0 && z.secondAt >= 0 && z.firstAt < z.secondAt;
}

// A key as the keyboard gives it to the focused control of the box.
void Key(HWND box, WPARAM key) {
  HWND target = GetDlgItem(box, IDOK);
  PostMessageA(target, WM_KEYDOWN, key, 1);
  PostMessageA(target, WM_KEYUP, key, 1 | (1u << 30) | (1u << 31));
}

// With ZELTA_SCREENSHOTS set to a folder, the screen around the windows is saved there as a
// bitmap (scripts convert it for the docs); otherwise nothing happens.
void Screenshot(const char* name, std::initializer_list<HWND> windows) {
  char folder[MAX_PATH] = {};
  if (GetEnvironmentVariableA("ZELTA_SCREENSHOTS", folder, sizeof folder) == 0) return;
  Sleep(600);  // fades and repaints settle
  RECT all{};
  for (HWND window : windows) {
    const RECT r = RectOf(window);
    UnionRect(&all, &all, &r);
  }
  InflateRect(&all, 12, 12);
  const int width = all.right - all.left;
  const int height = all.bottom - all.top;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
  const HGDIOBJ previous = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, width, height, screen, all.left, all.top, SRCCOPY);
  SelectObject(memory, previous);
  BITMAPINFOHEADER info{};
  info.biSize = sizeof info;
  info.biWidth = width;
  info.biHeight = height;
  info.biPlanes = 1;
  info.biBitCount = 24;
  info.biCompression = BI_RGB;
  const DWORD rowBytes = ((static_cast<DWORD>(width) * 3 + 3) / 4) * 4;
  std::vector<char> pixels(rowBytes * static_cast<DWORD>(height));
  GetDIBits(memory, bitmap, 0, static_cast<UINT>(height), pixels.data(),
            reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS);
  BITMAPFILEHEADER file{};
  file.bfType = 0x4D42;
  file.bfOffBits = sizeof file + sizeof info;
  file.bfSize = file.bfOffBits + static_cast<DWORD>(pixels.size());
  std::ofstream out(std::string(folder) + "\\" + name + ".bmp", std::ios::binary);
  out.write(reinterpret_cast<const char*>(&file), sizeof file);
  out.write(reinterpret_cast<const char*>(&info), sizeof info);
  out.write(pixels.data(), static_cast<std::streamsize>(pixels.size()));
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
}

std::string TempLogPath() {
  char folder[MAX_PATH] = {};
  GetTempPathA(sizeof folder, folder);
  std::string path =
      std::string(folder) + "zelta-window-test-" + std::to_string(GetCurrentProcessId()) + ".log";
  DeleteFileA(path.c_str());
  return path;
}

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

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

TEST(WindowTest, FailedItemsLightTheirFailLamp) {
  // Memory and Spindle Motor fail; Save Log is not ticked, so no file is asked for.
  Zelta zelta("--simulate=failing-item");
  ASSERT_TRUE(zelta.Started());
  const HWND main = zelta.WaitForWindow(kMainWindowClass);
  ASSERT_NE(main, nullptr);
  const HWND panel = GetDlgItem(main, IDC_TePanel1);
  Click(GetDlgItem(panel, IDC_cmdStartTest));
  const HWND done = zelta.WaitForWindow(kBoxClass, "Test Complete !");
  ASSERT_NE(done, nullptr) << "no completion box";
  for (int n = 0; n < 7; ++n) {
    const bool fails = n == 1 || n == 6;
    EXPECT_EQ(Glyph(GetDlgItem(panel, IDC_imgItemPass(n))), fails ? kGreyLamp : kGreenLamp) << n;
    EXPECT_EQ(Glyph(GetDlgItem(panel, IDC_imgItemFail(n))), fails ? kRedLamp : kGreyLamp) << n;
  }
  // The red lamp says why, to the pointer (its hint) and to screen readers (its name).
  EXPECT_EQ(Text(GetDlgItem(panel, IDC_imgItemFail(1))),
            "Memory Fail lamp: lit, Memory failed: the drive reported that the test failed");
  EXPECT_EQ(Text(GetDlgItem(panel, IDC_imgItemFail(0))), "Laser Fail lamp: unlit, Laser passed");
  Screenshot("windows-box", {main, done});
  Key(done, VK_RETURN);
  EXPECT_TRUE(WaitFor([&] { return !IsWindow(done); }));
  EXPECT_TRUE(
      WaitFor([&] { return IsWindowEnabled(GetDlgItem(panel, IDC_cmdStartTest)) != FALSE; }));
  Screenshot("windows-screenshot", {main});
  Click(GetDlgItem(panel, IDC_cmdExit));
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
    // The splash stays up, and the box stands above it.
    const HWND splash = zelta.Find(kSplashWindowClass);
    ASSERT_NE(splash, nullptr);
    EXPECT_NE(GetWindowLongPtrA(box, GWL_EXSTYLE) & WS_EX_TOPMOST, 0);
    EXPECT_TRUE(Above(box, splash));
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

  // Alt+Space opens the window menu; the system's cancel closes it.
  PostMessageA(main, WM_SYSCOMMAND, SC_KEYMENU, ' ');
  EXPECT_NE(zelta.WaitForWindow("#32768"), nullptr) << "no window menu";
  PostMessageA(main, WM_CANCELMODE, 0, 0);
  EXPECT_TRUE(WaitFor([&] { return zelta.Find("#32768") == nullptr; }));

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

  // Maximise fills the work area and comes back.
  Click(button(IDC_btnMaximise));
  RECT work{};
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  EXPECT_TRUE(WaitFor([&] { return IsZoomed(main) && RectOf(main) == work; }));
  EXPECT_EQ(Text(button(IDC_btnMaximise)), "Restore");
  Click(button(IDC_btnMaximise));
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
  Press(done, IDOK);
  EXPECT_EQ(zelta.WaitForExit(), 0);
}

TEST(WindowTest, HintOverADisabledControl) {
  Zelta zelta("--simulate=no-feature");
  ASSERT_TRUE(zelta.Started());
  const HWND main = zelta.WaitForWindow(kMainWindowClass);
  ASSERT_NE(main, nullptr);
  const HWND start = GetDlgItem(GetDlgItem(main, IDC_TePanel1), IDC_cmdStartTest);
  ASSERT_FALSE(IsWindowEnabled(start));
  const RECT r = RectOf(start);
  SetCursorPos((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  Sleep(100);
  SetCursorPos((r.left + r.right) / 2 + 1, (r.top + r.bottom) / 2);
  const HWND hint = zelta.WaitForWindow(TOOLTIPS_CLASSA, "Click here to start self test");
  EXPECT_NE(hint, nullptr) << "no hint over the disabled Start";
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
