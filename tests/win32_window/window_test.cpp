// zelta.exe on the simulated PC, driven from another process through its controls: every control is
// found by its ID, clicked with the messages a click produces, and read back (texts, ticks, enabled
// state, and the glyph a picture shows from its window property). Every wait is bounded.

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "control_ids.h"

namespace zelta::win32 {
namespace {

constexpr DWORD kWaitMs = 30000;
constexpr DWORD kStepMs = 20;
// ImageList1's glyphs as the window shows them.
constexpr int kRedLamp = 3;
constexpr int kGreenLamp = 4;
constexpr int kGreyLamp = 7;
constexpr int kOpenFolder = 13;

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
  // An offered item cannot be unticked.
  Click(control(IDC_chkItem(2)));
  Sleep(200);
  EXPECT_TRUE(Ticked(control(IDC_chkItem(2))));

  // The log file: chosen in the system's dialog, a new name, created once the operator agrees.
  const std::string logPath = TempLogPath();
  Click(control(IDC_Image1));
  const HWND chooser = zelta.WaitForWindow(kDialogClass);
  ASSERT_NE(chooser, nullptr) << "the log-file dialog did not open";
  HWND name = GetDlgItem(chooser, 0x47C);                  // cmb13: the file name
  if (name == nullptr) name = GetDlgItem(chooser, 0x480);  // edt1
  ASSERT_NE(name, nullptr);
  Send(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(logPath.c_str()));
  Press(chooser, IDOK);
  HWND prompt = nullptr;
  ASSERT_TRUE(WaitFor([&] {
    prompt = zelta.Find(kDialogClass);
    return prompt != nullptr && prompt != chooser;
  })) << "no question before creating the file";
  Press(prompt, IDYES);
  ASSERT_TRUE(WaitFor([&] { return Ticked(control(IDC_chkSaveLog)); }));
  EXPECT_EQ(zelta.Find(kDialogClass), nullptr);

  // The run: every lamp green, the record appended, then the completion box.
  Click(control(IDC_cmdStartTest));
  const HWND done = zelta.WaitForWindow(kDialogClass, "Test Complete !");
  ASSERT_NE(done, nullptr) << "no completion box";
  EXPECT_NE(AllText(done).find("               Test Complete !"), std::string::npos);
  for (int n = 0; n < 7; ++n) {
    EXPECT_EQ(Glyph(control(IDC_imgItemPass(n))), kGreenLamp) << n;
    EXPECT_EQ(Glyph(control(IDC_imgItemFail(n))), kGreyLamp) << n;
  }
  EXPECT_FALSE(IsWindowEnabled(control(IDC_cmdStartTest)));
  const std::string record = ReadFile(logPath);
  EXPECT_TRUE(std::regex_match(record, std::regex("TEST DATE - [^\r\n]+ [^\r\n]+\r\n"
                                                  "-{36}\r\n"
                                                  "(PASS ){7}\r\n\r\n")))
      << record;
  Press(done, IDOK);
  EXPECT_TRUE(WaitFor([&] { return Text(control(IDC_lblMsg)) == "Ready !"; }));
  EXPECT_TRUE(WaitFor([&] { return IsWindowEnabled(control(IDC_cmdStartTest)) != FALSE; }));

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
  const HWND done = zelta.WaitForWindow(kDialogClass, "Test Complete !");
  ASSERT_NE(done, nullptr) << "no completion box";
  for (int n = 0; n < 7; ++n) {
    const bool fails = n == 1 || n == 6;
    EXPECT_EQ(Glyph(GetDlgItem(panel, IDC_imgItemPass(n))), fails ? kGreyLamp : kGreenLamp) << n;
    EXPECT_EQ(Glyph(GetDlgItem(panel, IDC_imgItemFail(n))), fails ? kRedLamp : kGreyLamp) << n;
  }
  // The red lamp says why, to the pointer (its hint) and to screen readers (its text).
  char said[256] = {};
  GetWindowTextA(GetDlgItem(panel, IDC_imgItemFail(1)), said, sizeof said);
  EXPECT_STREQ(said, "Memory failed: the drive reported that the test failed");
  GetWindowTextA(GetDlgItem(panel, IDC_imgItemFail(0)), said, sizeof said);
  EXPECT_STREQ(said, "");
  Press(done, IDOK);
  Click(GetDlgItem(panel, IDC_cmdExit));
  EXPECT_EQ(zelta.WaitForExit(), 0);
}

struct Refusal {
  const char* scenario;
  const char* message;
};

TEST(WindowTest, RefusedStartUpShowsItsBoxAndEnds) {
  const Refusal refusals[] = {
      {"no-drive", "No Drive Detected!\n\nPlease verify the power and IDE connections"},
      {"unsupported-only", "Unsupported Drive Detected! \n\nDrive detected but is not supported"},
  };
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(refusal.scenario);
    Zelta zelta(std::string("--simulate=") + refusal.scenario);
    ASSERT_TRUE(zelta.Started());
    const HWND box = zelta.WaitForWindow(kDialogClass);
    ASSERT_NE(box, nullptr) << "no box";
    EXPECT_NE(AllText(box).find(refusal.message), std::string::npos) << AllText(box);
    EXPECT_EQ(zelta.Find(kMainWindowClass), nullptr);
    Press(box, IDOK);
    EXPECT_EQ(zelta.WaitForExit(), 0);
  }
}

TEST(WindowTest, WithoutOptionsItSearchesTheMachinesOwnDrives) {
  // Here that is Wine, without a drive of the supported model: D: when scripts/windows.sh made it
  // a CD-ROM drive letter with nothing behind it, else no drive at all.
  Zelta zelta("");
  ASSERT_TRUE(zelta.Started());
  const HWND box = zelta.WaitForWindow(kDialogClass);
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
  // The frame's close button ends the program as Exit does.
  PostMessageA(main, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_EQ(zelta.WaitForExit(), 0);
}

}  // namespace
}  // namespace zelta::win32
