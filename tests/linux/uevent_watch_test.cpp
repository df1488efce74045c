// Optical drives coming and going on Linux: sysfs judges what changed, whatever the uevents say;
// and the errors of a device the kernel has let go of.

#include "platform/linux/uevent_watch.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "fake_kernel.h"
#include "platform/linux/linux_platform.h"
#include "platform/system_error.h"

namespace zelta::linux_os {
namespace {

using Change = DriveWatch::Change;

TEST(UeventWatchTest, OnlyAnOpticalDeviceComingOrGoingIsAChange) {
  testing::TempTree sys;
  sys.MakeDir("class/block/sr0");
  sys.MakeDir("class/block/sda");
  UeventWatch watch(sys.Root());
  EXPECT_EQ(watch.Wait(0), Change::Quiet);

  sys.MakeDir("class/block/sda1");
  EXPECT_EQ(watch.Wait(0), Change::Quiet);

  sys.MakeDir("class/block/sr1");
  EXPECT_EQ(watch.Wait(0), Change::Changed);
  EXPECT_EQ(watch.Wait(0), Change::Quiet);

  std::filesystem::remove(sys.Root() + "/class/block/sr0");
  // Noticed within the wait, however long it may last.
  EXPECT_EQ(watch.Wait(60000), Change::Changed);
}

TEST(UeventWatchTest, GoneDeviceErrorsAreTheKernelsForALostDevice) {
  testing::TempTree home;
  LinuxPlatform platform(home.Root() + "/registry.json");
  EXPECT_TRUE(platform.IsDeviceGoneError(ErrnoError(ENODEV)));
  EXPECT_TRUE(platform.IsDeviceGoneError(ErrnoError(ENXIO)));
  EXPECT_TRUE(platform.IsDeviceGoneError(SgStatusError(0x01, 0x00)));
  EXPECT_TRUE(platform.IsDeviceGoneError(SgStatusError(0x01, 0x08)));
  EXPECT_FALSE(platform.IsDeviceGoneError(ErrnoError(EIO)));
  EXPECT_FALSE(platform.IsDeviceGoneError(ErrnoError(EPERM)));
  EXPECT_FALSE(platform.IsDeviceGoneError(SgStatusError(0x03, 0x00)));
  EXPECT_FALSE(platform.IsDeviceGoneError(0));
}

}  // namespace
}  // namespace zelta::linux_os
