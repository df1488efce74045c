#pragma once
// Driving zelta.exe from another process, as an operator would: starting it, finding its windows
// and controls by their classes and IDs, clicking and typing with the messages that produces,
// reading back texts, ticks and glyphs, and reading the screen itself. Every wait is bounded.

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
#include <string>
#include <vector>

#include "app/image_list_glyphs.h"
#include "control_ids.h"
#include "support/drawn_rows.h"

namespace zelta::win32 {

using zelta::testing::InkSpan;
using zelta::testing::LabelInk;
using zelta::testing::Picture;
using zelta::testing::RowLayoutFaults;

inline constexpr DWORD kWaitMs = 30000;
inline constexpr DWORD kStepMs = 20;
// ImageList1's glyphs as the window shows them.
inline constexpr int kRedLamp = ImageListGlyphs::kRedLamp;
inline constexpr int kGreenLamp = ImageListGlyphs::kGreenLamp;
inline constexpr int kGreyLamp = ImageListGlyphs::kGreyLamp;
inline constexpr int kOpenFolder = ImageListGlyphs::kOpenFolder;

// Retries until the condition holds or the time is up.
template <typename Condition>
inline bool WaitFor(Condition condition, DWORD timeoutMs = kWaitMs) {
  const ULONGLONG end = GetTickCount64() + timeoutMs;
  for (;;) {
    if (condition()) return true;
    if (GetTickCount64() >= end) return false;
    Sleep(kStepMs);
  }
}

inline std::string Text(HWND window) {
  char buffer[1024] = {};
  DWORD_PTR length = 0;
  SendMessageTimeoutA(window, WM_GETTEXT, sizeof buffer, reinterpret_cast<LPARAM>(buffer),
                      SMTO_ABORTIFHUNG, 5000, &length);
  return buffer;
}

inline std::string ClassOf(HWND window) {
  char name[64] = {};
  GetClassNameA(window, name, sizeof name);
  return name;
}

inline LRESULT Send(HWND window, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
  DWORD_PTR result = 0;
  SendMessageTimeoutA(window, message, wParam, lParam, SMTO_ABORTIFHUNG, 5000, &result);
  return static_cast<LRESULT>(result);
}

inline int Glyph(HWND picture) {
  return static_cast<int>(reinterpret_cast<INT_PTR>(GetPropA(picture, kGlyphProperty))) - 1;
}

inline COLORREF TextColour(HWND text) {
  return static_cast<COLORREF>(reinterpret_cast<INT_PTR>(GetPropA(text, kTextColourProperty)) - 1);
}

inline int Hover(HWND button) {
  return static_cast<int>(reinterpret_cast<INT_PTR>(GetPropA(button, kHoverProperty))) - 1;
}

inline RECT RectOf(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  return r;
}

inline bool operator==(const RECT& a, const RECT& b) {
  return EqualRect(&a, &b) != FALSE;
}

inline int Scaled(int designPixels) {
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return MulDiv(designPixels, dpi, 96);
}

inline bool Ticked(HWND box) {
  return Send(box, BM_GETCHECK) == BST_CHECKED;
}

// A click as the mouse gives it, at the control's centre.
inline void Click(HWND control) {
  RECT r{};
  GetClientRect(control, &r);
  const LPARAM at = MAKELPARAM(r.right / 2, r.bottom / 2);
  PostMessageA(control, WM_LBUTTONDOWN, MK_LBUTTON, at);
  PostMessageA(control, WM_LBUTTONUP, 0, at);
}

inline BOOL CALLBACK AppendText(HWND child, LPARAM all) {
  *reinterpret_cast<std::string*>(all) += "\n" + Text(child);
  return TRUE;
}

// Every text of a window and its children, one per line.
inline std::string AllText(HWND window) {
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

inline BOOL CALLBACK Match(HWND window, LPARAM data) {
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
inline bool WaitOpaque(HWND window) {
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

inline constexpr char kDialogClass[] = "#32770";

// Answers a box or dialog with one of its buttons.
inline void Press(HWND dialog, int buttonId) {
  PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(buttonId, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(dialog, buttonId)));
}

inline constexpr char kBoxClass[] = "TeMsg";

struct Buttons {
  int count = 0;
  std::string texts;
};

inline BOOL CALLBACK CountButton(HWND child, LPARAM data) {
  const int id = GetDlgCtrlID(child);
  if (ClassOf(child) == "Button" && id != IDC_btnSystemMenu && id != IDC_btnClose) {
    auto* buttons = reinterpret_cast<Buttons*>(data);
    ++buttons->count;
    buttons->texts += Text(child) + ";";
  }
  return TRUE;
}

// The buttons of a box besides its caption's.
inline Buttons BoxButtons(HWND box) {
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

inline BOOL CALLBACK Rank(HWND window, LPARAM data) {
  auto* z = reinterpret_cast<ZOrder*>(data);
  if (window == z->first) z->firstAt = z->index;
  if (window == z->second) z->secondAt = z->index;
  ++z->index;
  return TRUE;
}

// True when upper stands above lower among the screen's top-level windows.
inline bool Above(HWND upper, HWND lower) {
  ZOrder z{upper, lower};
  EnumWindows(&Rank, reinterpret_cast<LPARAM>(&z));
  return z.firstAt >= 0 && z.secondAt >= 0 && z.firstAt < z.secondAt;
}

// A key as the keyboard gives it to the focused control of the box.
inline void Key(HWND box, WPARAM key) {
  HWND target = GetDlgItem(box, IDOK);
  PostMessageA(target, WM_KEYDOWN, key, 1);
  PostMessageA(target, WM_KEYUP, key, 1 | (1u << 30) | (1u << 31));
}

// What the screen shows in a rectangle (screen coordinates): what the operator sees there.
inline Picture Capture(const RECT& r) {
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
inline void Screenshot(const char* name, std::initializer_list<HWND> windows) {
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
inline int LabelWidth(const char* label) {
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
inline void ExpectDrawnLabel(HWND button, const char* shown, const char* literal = nullptr) {
  const InkSpan ink = LabelInk(Capture(RectOf(button)));
  EXPECT_NEAR(ink.Width(), LabelWidth(shown), Scaled(2)) << shown;
  if (literal != nullptr) {
    EXPECT_LT(ink.Width(), LabelWidth(literal) - Scaled(3)) << shown << " drawn as " << literal;
  }
}

// Rests the pointer on a control and waits for its hint: a balloon in the hint colour hanging
// below the pointer, as the Qt window shows it. Null when none came.
inline HWND RestOn(const Zelta& zelta, HWND control, const std::string& text) {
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
inline HWND RunToTheEnd(const Zelta& zelta, HWND panel) {
  Click(GetDlgItem(panel, IDC_cmdStartTest));
  return zelta.WaitForWindow(kBoxClass, "Test Complete !");
}

inline std::string TempLogPath() {
  char folder[MAX_PATH] = {};
  GetTempPathA(sizeof folder, folder);
  std::string path =
      std::string(folder) + "zelta-window-test-" + std::to_string(GetCurrentProcessId()) + ".log";
  DeleteFileA(path.c_str());
  return path;
}

inline std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

}  // namespace zelta::win32
