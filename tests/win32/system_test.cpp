// The Windows backend's plain system services, against the system itself (Wine on the build
// machine): version probe, drive letters, device names, the performance counter.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/win32/windows_platform.h"
#include "util/hi_timer.h"
#include "util/os_info.h"

namespace zelta {
namespace {

std::vector<std::string> DriveRoots() {
  const std::uint32_t needed = Os().GetLogicalDriveStringsA(0, nullptr);
  std::vector<char> list(needed);
  if (needed == 0 || Os().GetLogicalDriveStringsA(needed, list.data()) != needed - 1) return {};
  std::vector<std::string> roots;
  // Each step skips the text just stored and its zero, so the loop ends on the final zero.
  for (const char* root = list.data(); *root != '\0'; root += roots.back().size() + 1) {
    roots.emplace_back(root);
  }
  return roots;
}

TEST(WindowsSystemTest, VersionProbeReportsTheNtFamily) {
  OSVERSIONINFOA info{};
  info.dwOSVersionInfoSize = sizeof info;
  ASSERT_TRUE(Os().GetVersionExA(&info));
  EXPECT_EQ(info.dwPlatformId, VER_PLATFORM_WIN32_NT);
  EXPECT_GE(info.dwMajorVersion, 5u);
  EXPECT_TRUE(OSInfo().IsNT());

  // The structure's size field must be filled in before the call; left at zero, the call fails.
  OSVERSIONINFOA unsized{};
  EXPECT_FALSE(Os().GetVersionExA(&unsized));
}

TEST(WindowsSystemTest, DriveLettersListTheSystemDiskAsFixed) {
  const std::uint32_t needed = Os().GetLogicalDriveStringsA(0, nullptr);
  ASSERT_GE(needed, 5u);  // "C:\", its zero and the final zero at least
  // One character short: the call then reports the size it needs instead of a copied length.
  std::vector<char> small(needed - 1);
  EXPECT_EQ(Os().GetLogicalDriveStringsA(needed - 1, small.data()), needed);

  const std::vector<std::string> roots = DriveRoots();
  EXPECT_THAT(roots, ::testing::Contains("C:\\"));
  EXPECT_EQ(Os().GetDriveTypeA("C:\\"), DRIVE_FIXED);

  // The search moves upward from Q past letters in use; both the root and the device name below
  // are built from the letter it stops at.
  char unused = 'Q';
  while (std::find(roots.begin(), roots.end(), std::string{unused, ':', '\\'}) != roots.end()) {
    ++unused;
  }
  const std::string root{unused, ':', '\\'};
  EXPECT_EQ(Os().GetDriveTypeA(root.c_str()), DRIVE_NO_ROOT_DIR);
  // The session's "no device" value is the one the system hands back.
  const std::string device{'\\', '\\', '.', '\\', unused, ':'};
  EXPECT_EQ(
      Os().CreateFileA(device.c_str(), GENERIC_READ | GENERIC_WRITE,
                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr),
      INVALID_HANDLE_VALUE);
}

TEST(WindowsSystemTest, StopwatchMeasuresOnThePerformanceCounter) {
  HiTimer timer;
  ASSERT_FALSE(timer.NoCounter());
  EXPECT_GT(timer.Frequency(), 0);
  timer.Start(true);
  Os().Sleep(20);
  timer.Stop();
  // The bound is a millisecond under the 20 slept, so a sleep that ends slightly early still
  // passes.
  EXPECT_GE(timer.TotalSeconds(), 0.019);
  timer.Delay(5);
  EXPECT_GE(timer.TotalSeconds(), 0.005);
}

TEST(WindowsSystemTest, AccessAdviceNamesTheRefusedDrives) {
  EXPECT_EQ(windows_os::DeviceAccessAdvice({}), "");
  EXPECT_THAT(windows_os::DeviceAccessAdvice({'D'}),
              ::testing::StartsWith("D: is not accessible: sending commands to a drive needs "
                                    "administrator rights."));
  // Given out of order, the letters must come back sorted, with "and" before the last and a plural
  // verb.
  EXPECT_THAT(windows_os::DeviceAccessAdvice({'F', 'D', 'E'}),
              ::testing::StartsWith("D:, E: and F: are not accessible"));
}

}  // namespace
}  // namespace zelta
