// Through the machine's own kernel: devices that are not SG devices stand in for the drives, so
// every command meets the transport failure a broken or vanished drive would give.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "drive/atapi_device.h"
#include "fake_kernel.h"
#include "platform/linux/linux_platform.h"
#include "support/pass_through_block.h"

namespace zelta::linux_os {
namespace {

// Opcode 0 with the remaining bytes zero: a command that transfers no data, so only its outcome
// matters.
constexpr std::uint8_t kTestUnitReady[12] = {0x00};

class RealKernelTest : public ::testing::Test {
 protected:
  // Builds the tree before the platform that reads it. Both drives are listed under class/block,
  // but only sr0 gets a device link, so only D: can have an address from sysfs.
  RealKernelTest() {
    // D: is a regular file, E: the null device: both open, neither takes SCSI commands.
    tree_.MakeDir("sys/class/block/sr0");
    tree_.MakeDir("sys/class/block/sr1");
    tree_.MakeDir("sys/block/sr0");
    // The target is never created: the address is taken from the text of the link, so a dangling
    // link is enough.
    std::filesystem::create_directory_symlink(
        "../../devices/pci0000:00/ata2/host7/target7:0:3/7:0:3:0",
        tree_.Root() + "/sys/block/sr0/device");
    tree_.MakeFile("dev/sr0");
    std::filesystem::create_symlink("/dev/null", tree_.Root() + "/dev/sr1");
    // No kernel is passed here, unlike in the tests with the fake one, so the calls reach the real
    // system.
    platform_ = std::make_unique<LinuxPlatform>(
        LinuxPlatformOptions{.settingsPath = tree_.Root() + "/registry.json",
                             .sysfsRoot = tree_.Root() + "/sys",
                             .devRoot = tree_.Root() + "/dev"});
  }

  // Declared before the platform, so the folders are removed only after the platform is gone.
  testing::TempTree tree_;
  std::unique_ptr<LinuxPlatform> platform_;
};

TEST_F(RealKernelTest, PassThroughOnANonSgDeviceIsATransportFailure) {
  for (const char* path : {"\\\\.\\D:", "\\\\.\\E:"}) {
    SCOPED_TRACE(path);
    const HANDLE device = platform_->CreateFileA(path, GENERIC_READ | GENERIC_WRITE,
                                                 FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                                 OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(device, INVALID_HANDLE_VALUE);

    PassThroughRequest block = zelta::testing::PassThroughBlock(
        {kTestUnitReady, 12}, SCSI_IOCTL_DATA_UNSPECIFIED, 0, nullptr, 5);
    // The copy shows that a failed request leaves the whole block as it was, with no status or
    // sense data a caller could take for the drive's answer.
    const PassThroughRequest before = block;
    std::uint32_t returned = 99;
    EXPECT_FALSE(platform_->DeviceIoControl(device, IOCTL_SCSI_PASS_THROUGH_DIRECT, &block,
                                            sizeof block, &block, sizeof block, &returned,
                                            nullptr));
    EXPECT_EQ(0, std::memcmp(&block, &before, sizeof block));
    EXPECT_EQ(returned, 0u);
    // The kernel's error here says that the device doesn't know the request, not that permission
    // is lacking, so no advice is kept.
    EXPECT_EQ(platform_->TakeCommandRefusalAdvice(), "") << "not refused, just not a drive";
    EXPECT_TRUE(platform_->CloseHandle(device));
  }
}

TEST_F(RealKernelTest, AddressFallsBackToSysfsWhenTheDeviceCannotSay) {
  // Opens, asks and closes in one step, so the handle is released whether or not an address was
  // found.
  const auto address = [this](const char* path, SCSI_ADDRESS* out) {
    const HANDLE device = platform_->CreateFileA(path, GENERIC_READ | GENERIC_WRITE,
                                                 FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                                 OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(device, INVALID_HANDLE_VALUE);
    std::uint32_t returned = 0;
    const bool ok = platform_->DeviceIoControl(device, IOCTL_SCSI_GET_ADDRESS, nullptr, 0, out,
                                               sizeof *out, &returned, nullptr);
    platform_->CloseHandle(device);
    return ok;
  };
  SCSI_ADDRESS d{};
  ASSERT_TRUE(address("\\\\.\\D:", &d));
  EXPECT_EQ(d.Length, 8u);
  // The link ends in 7:0:3:0, which is host, channel, target and lun in that order.
  EXPECT_EQ(d.PortNumber, 7);
  EXPECT_EQ(d.PathId, 0);
  EXPECT_EQ(d.TargetId, 3);
  EXPECT_EQ(d.Lun, 0);
  SCSI_ADDRESS e{};
  EXPECT_FALSE(address("\\\\.\\E:", &e)) << "no ioctl answer and no sysfs link";
}

TEST_F(RealKernelTest, DriveSessionSeesTheFailureAsStatusZero) {
  // The session is not given a platform directly, so this one is installed first; declared
  // earlier, it also outlives the session.
  ScopedPlatform installed(*platform_);
  AtapiDevice session(nullptr);
  // D: has an address, E: gets a made-up one; neither answers INQUIRY.
  ASSERT_EQ(session.GetDriveCount(), 2);
  ASSERT_TRUE(session.SelectDrive(0));
  // Status 0 is also what SCSI calls GOOD, so the return value alone tells this failure from a
  // success.
  EXPECT_FALSE(session.ExecuteCommand(kTestUnitReady, NoData, 0));
  EXPECT_EQ(session.LastResult().status, 0);
  EXPECT_EQ(session.LastResult().senseKey, 0);
  EXPECT_EQ(session.LastResult().transferLength, 0u);
  EXPECT_FALSE(session.Inquiry(0, 0, 0, 96, 0));
  EXPECT_EQ(session.LastResult().status, 0);
  // INQUIRY data holds the vendor name from byte 8 on, so a zero there means that no answer was
  // stored.
  EXPECT_EQ(session.ReadBuffer()[8], 0) << "nothing came back";
}

}  // namespace
}  // namespace zelta::linux_os
