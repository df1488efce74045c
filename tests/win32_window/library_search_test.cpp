// zelta.exe and zelta-cli.exe never load a WNASPI32.dll planted in the folder they are started in
// or in the folder they were copied to (an unpacked zip among downloads): the planted one leaves a
// file when it is loaded (tests/win32/planted_wnaspi32.cpp). Each program runs on the machine's
// own drives, so it asks for ASPI at start-up, before any drive is found.

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

namespace zelta::win32 {
namespace {

constexpr DWORD kWaitMs = 60000;
constexpr char kBoxClass[] = "TeMsg";

std::string FullPath(const char* path) {
  char full[MAX_PATH] = {};
  const DWORD length = GetFullPathNameA(path, sizeof full, full, nullptr);
  return length > 0 && length < sizeof full ? std::string(full, length) : std::string(path);
}

std::string TempFolder(const std::string& name) {
  char temp[MAX_PATH] = {};
  GetTempPathA(sizeof temp, temp);
  const std::string folder =
      std::string(temp) + "zelta-" + name + "-" + std::to_string(GetCurrentProcessId());
  CreateDirectoryA(folder.c_str(), nullptr);
  return folder;
}

struct Found {
  DWORD processId;
  bool box = false;
};

BOOL CALLBACK FindBox(HWND window, LPARAM data) {
  auto* found = reinterpret_cast<Found*>(data);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  char name[64] = {};
  GetClassNameA(window, name, sizeof name);
  if (owner == found->processId && IsWindowVisible(window) && std::string(name) == kBoxClass) {
    found->box = true;
    return FALSE;
  }
  return TRUE;
}

// Runs the program in `folder` until it ends or, being a window, shows its start-up box (the
// drives have been looked for by then); then ends it.
void RunUntilStartedUp(const std::string& program, const std::string& arguments,
                       const std::string& folder) {
  std::string command = "\"" + program + "\" " + arguments;
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  ASSERT_NE(CreateProcessA(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                           folder.c_str(), &startup, &process),
            FALSE)
      << program;
  const ULONGLONG end = GetTickCount64() + kWaitMs;
  Found found{process.dwProcessId};
  while (WaitForSingleObject(process.hProcess, 50) == WAIT_TIMEOUT && GetTickCount64() < end) {
    EnumWindows(&FindBox, reinterpret_cast<LPARAM>(&found));
    if (found.box) break;
  }
  EXPECT_TRUE(found.box || WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0)
      << program << " neither ended nor showed its box";
  TerminateProcess(process.hProcess, 0);
  WaitForSingleObject(process.hProcess, kWaitMs);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
}

TEST(LibrarySearchTest, APlantedWnaspi32IsNeverLoaded) {
  const std::string planted = FullPath(ZELTA_PLANTED_WNASPI32);
  const struct {
    const char* name;
    std::string path;
    const char* arguments;
  } programs[] = {{"zelta-cli.exe", FullPath(ZELTA_CLI_EXE), "list"},
                  {"zelta.exe", FullPath(ZELTA_EXE), ""}};
  for (const auto& program : programs) {
    for (const bool besideTheProgram : {false, true}) {
      SCOPED_TRACE(std::string(program.name) +
                   (besideTheProgram ? ": in the program's folder" : ": in the current folder"));
      const std::string folder = TempFolder(besideTheProgram ? "program" : "current");
      const std::string dll = folder + "\\WNASPI32.dll";
      ASSERT_NE(CopyFileA(planted.c_str(), dll.c_str(), FALSE), FALSE);
      const std::string marker = folder + "\\planted-dll-ran";
      DeleteFileA(marker.c_str());
      SetEnvironmentVariableA("ZELTA_PLANTED_MARKER", marker.c_str());
      std::string program_path = program.path;
      if (besideTheProgram) {
        program_path = folder + "\\" + program.name;
        ASSERT_NE(CopyFileA(program.path.c_str(), program_path.c_str(), FALSE), FALSE);
      }
      // Started from the other folder in the second case, so that only the program's is planted.
      RunUntilStartedUp(program_path, program.arguments,
                        besideTheProgram ? TempFolder("elsewhere") : folder);
      EXPECT_EQ(GetFileAttributesA(marker.c_str()), INVALID_FILE_ATTRIBUTES)
          << "the planted WNASPI32.dll ran";
      SetEnvironmentVariableA("ZELTA_PLANTED_MARKER", nullptr);
      DeleteFileA(marker.c_str());
      DeleteFileA(dll.c_str());
      if (besideTheProgram) DeleteFileA(program_path.c_str());
      RemoveDirectoryA(folder.c_str());
    }
  }
}

}  // namespace
}  // namespace zelta::win32
