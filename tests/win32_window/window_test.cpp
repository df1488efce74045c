// zelta.exe on the simulated PC, driven from another process through its controls: every control is
// found by its ID, clicked with the messages a click produces, and read back (texts, ticks, enabled
// state, and the glyph a picture shows from its window property). Every wait is bounded.

#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, which it needs.
#include <commctrl.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "app/image_list_glyphs.h"
#include "control_ids.h"
#include "support/drawn_rows.h"

namespace zelta::win32 {
namespace {

using zelta::testing::InkSpan;
using zelta::testing::LabelInk;
using zelta::testing::Picture;
using zelta::testing::RowLayoutFaults;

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

// Until a window has faded in (it is layered only while it fades).
bool WaitOpaque(HWND window) {
  return WaitFor([&] { return (GetWindowLongPtrA(window, GWL_EXSTYLE) & WS_EX_LAYERED) == 0; });
}

class Zelta {
 public:
  enum class Start { Normal, WithoutOutput, OnARealClock };
  // Starts zelta.exe with the arguments on the virtual clock of the simulated PC; without any
  // output to write to (as from a double-click), or on a clock that moves by itself, when asked.
  explicit Zelta(const std::string& arguments, Start how = Start::Normal) {
    SetEnvironmentVariableA("ZELTA_VIRTUAL_CLOCK", how == Start::OnARealClock ? nullptr : "1");
    const bool withoutOutput = how == Start::WithoutOutput;
    std::string command = "\"" + std::string(ZELTA_EXE) + "\" " + arguments;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    if (withoutOutput) startup.dwFlags = STARTF_USESTDHANDLES;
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

  // The main window once it is on the screen and has faded in, or null.
  HWND WaitForShownMainWindow() const {
    const HWND main = WaitForWindow(kMainWindowClass);
    return main != nullptr && WaitOpaque(main) ? main : nullptr;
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

// What the screen shows in a rectangle (screen coordinates): what the operator sees there.
Picture Capture(const RECT& r) {
  const int width = r.right - r.left;
  const int height = r.bottom - r.top;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
  const HGDIOBJ previous = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, width, height, screen, r.left, r.top, SRCCOPY);
  SelectObject(memory, previous);
  BITMAPINFOHEADER info{};
  info.biSize = sizeof info;
  info.biWidth = width;
  info.biHeight = -height;  // top row first
  info.biPlanes = 1;
  info.biBitCount = 32;
  info.biCompression = BI_RGB;
  Picture picture{width, height,
                  std::vector<std::uint32_t>(static_cast<std::size_t>(width) *
                                             static_cast<std::size_t>(height))};
  GetDIBits(memory, bitmap, 0, static_cast<UINT>(height), picture.pixels.data(),
            reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS);
  for (std::uint32_t& pixel : picture.pixels) pixel &= 0xFFFFFFu;
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return picture;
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
  const Picture picture = Capture(all);
  BITMAPINFOHEADER info{};
  info.biSize = sizeof info;
  info.biWidth = picture.width;
  info.biHeight = -picture.height;
  info.biPlanes = 1;
  info.biBitCount = 32;
  info.biCompression = BI_RGB;
  const DWORD bytes = static_cast<DWORD>(picture.pixels.size() * sizeof(std::uint32_t));
  BITMAPFILEHEADER file{};
  file.bfType = 0x4D42;
  file.bfOffBits = sizeof file + sizeof info;
  file.bfSize = file.bfOffBits + bytes;
  std::ofstream out(std::string(folder) + "\\" + name + ".bmp", std::ios::binary);
  out.write(reinterpret_cast<const char*>(&file), sizeof file);
  out.write(reinterpret_cast<const char*>(&info), sizeof info);
  out.write(reinterpret_cast<const char*>(picture.pixels.data()), bytes);
}

// The width a label takes in the boxes' font (Tahoma 8 pt bold), as the system sets it.
int LabelWidth(const char* label) {
  HDC screen = GetDC(nullptr);
  HFONT font = CreateFontA(-MulDiv(8, GetDeviceCaps(screen, LOGPIXELSY), 72), 0, 0, 0, FW_BOLD,
                           FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                           CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, VARIABLE_PITCH, "Tahoma");
  const HGDIOBJ previous = SelectObject(screen, font);
  SIZE extent{};
  GetTextExtentPoint32A(screen, label, static_cast<int>(std::strlen(label)), &extent);
  SelectObject(screen, previous);
  DeleteObject(font);
  ReleaseDC(nullptr, screen);
  return extent.cx;
}

// A button shows its label as the operator reads it, on the screen: "&Yes" draws as Yes, and
// nothing covers it.
void ExpectDrawnLabel(HWND button, const char* shown, const char* literal = nullptr) {
  const InkSpan ink = LabelInk(Capture(RectOf(button)));
  EXPECT_NEAR(ink.Width(), LabelWidth(shown), Scaled(2)) << shown;
  if (literal != nullptr) {
    EXPECT_LT(ink.Width(), LabelWidth(literal) - Scaled(3)) << shown << " drawn as " << literal;
  }
}

// Rests the pointer on a control and waits for its hint: a balloon in the hint colour hanging
// below the pointer, as the Qt window shows it. Null when none came.
HWND RestOn(const Zelta& zelta, HWND control, const std::string& text) {
  const RECT r = RectOf(control);
  const POINT at{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  SetCursorPos(at.x - 1, at.y);
  Sleep(100);
  SetCursorPos(at.x, at.y);
  const HWND balloon = zelta.WaitForWindow(kBalloonWindowClass, text);
  if (balloon == nullptr) return nullptr;
  const RECT shape = RectOf(balloon);
  EXPECT_GE(shape.top, at.y) << "the balloon stands over the pointer";
  EXPECT_LE(shape.left, at.x);
  EXPECT_GE(shape.right, at.x);
  // Mostly the hint colour, around its text.
  Sleep(100);
  const Picture face = Capture(shape);
  const auto hintColoured = std::count(face.pixels.begin(), face.pixels.end(), 0xFFFFE1u);
  EXPECT_GT(hintColoured * 2, static_cast<long>(face.pixels.size())) << "not in the hint colour";
  return balloon;
}

// Start pressed; the completion box that the run ends with, or null.
HWND RunToTheEnd(const Zelta& zelta, HWND panel) {
  Click(GetDlgItem(panel, IDC_cmdStartTest));
  return zelta.WaitForWindow(kBoxClass, "Test Complete !");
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
