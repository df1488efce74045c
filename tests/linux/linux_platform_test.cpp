/*
 * Checks that LinuxPlatform answers Windows-style drive calls correctly from a folder tree and a
 * scripted kernel, without touching a real drive. Each test names its block devices in
 * MakePlatform, which has to run before os() is used, then scripts open results, links or ioctls
 * in kernel_ and calls the platform. The results are compared with what a Windows caller would
 * expect, and the calls recorded in kernel_ show what did or did not get through to the kernel.
 * The tests cover drive letters, opening, SCSI addresses, storage queries, refused commands and
 * the advice given when access is denied.
 */
#include "platform/linux/linux_platform.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <scsi/scsi.h>
#include <scsi/sg.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "fake_kernel.h"
#include "platform/system_error.h"

namespace zelta::linux_os {
namespace {

HANDLE Open(Platform& os, const char* path) {
  return os.CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                        nullptr, OPEN_EXISTING, 0, nullptr);
}

std::string DriveStrings(Platform& os) {
  // The first call, with no buffer, gives the size including the final null; the second gives the
  // characters copied without it. For three letters that is 13 and 12. The '?' filling would show
  // any character left unwritten, and the returned string keeps its embedded nulls.
  const std::uint32_t needed = os.GetLogicalDriveStringsA(0, nullptr);
  std::string list(needed, '?');
  const std::uint32_t copied = os.GetLogicalDriveStringsA(needed, list.data());
  EXPECT_EQ(copied + 1, needed);
  return list;
}

// The platform over a fake sysfs tree whose kernel is a test double; /dev stays a name only.
class LinuxPlatformTest : public ::testing::Test {
 protected:
  // The folders are made before the platform so that they exist whenever it looks for devices. The
  // kernel is passed by pointer, so a test can still change its answers after this call.
  void MakePlatform(std::initializer_list<const char*> devices) {
    for (const char* name : devices) sys_.MakeDir(std::string("class/block/") + name);
    platform_ = std::make_unique<LinuxPlatform>(
        LinuxPlatformOptions{.settingsPath = sys_.Root() + "/registry.json",
                             .sysfsRoot = sys_.Root(),
                             .devRoot = "/dev",
                             .kernel = &kernel_,
                             .helperPath = {}});
  }

  LinuxPlatform& os() { return *platform_; }

  testing::TempTree sys_;
  testing::FakeKernel kernel_;
  // Declared last and so destroyed first, while the kernel it points to and the folder tree still
  // exist.
  std::unique_ptr<LinuxPlatform> platform_;
};

TEST_F(LinuxPlatformTest, OneCdromLetterPerOpticalDeviceAfterTheFixedDisk) {
  MakePlatform({"sr0", "sr2", "sda"});
  // sr0 becomes D: and sr2 becomes E:, while sda gets no letter. The length is given because the
  // text contains nulls: three entries of 4 characters and a final null make 13.
  EXPECT_EQ(DriveStrings(os()), std::string("C:\\\0D:\\\0E:\\\0\0", 13));
  EXPECT_EQ(os().GetDriveTypeA("C:\\"), DRIVE_FIXED);
  EXPECT_EQ(os().GetDriveTypeA("D:\\"), DRIVE_CDROM);
  EXPECT_EQ(os().GetDriveTypeA("e:\\"), DRIVE_CDROM);
  EXPECT_EQ(os().GetDriveTypeA("F:\\"), DRIVE_NO_ROOT_DIR);
  EXPECT_EQ(os().GetDriveTypeA(""), DRIVE_NO_ROOT_DIR);

  // The gap in numbering keeps the order: E: is sr2.
  kernel_.openResults = {{"/dev/sr0", 30}, {"/dev/sr2", 32}};
  const HANDLE e = Open(os(), "\\\\.\\E:");
  ASSERT_NE(e, INVALID_HANDLE_VALUE);
  ASSERT_EQ(kernel_.opens.size(), 1u);
  EXPECT_EQ(kernel_.opens[0].path, "/dev/sr2");
  // O_NONBLOCK lets a CD-ROM device open with no disc in it, and O_CLOEXEC keeps the descriptor
  // out of programs started later.
  EXPECT_EQ(kernel_.opens[0].flags, O_RDWR | O_NONBLOCK | O_CLOEXEC);
  EXPECT_TRUE(os().CloseHandle(e));
  EXPECT_EQ(kernel_.closes, std::vector<int>{32});
  // A closed handle is no longer known, so closing it again reports failure.
  EXPECT_FALSE(os().CloseHandle(e));
}

TEST_F(LinuxPlatformTest, WithoutOpticalDevicesOnlyTheFixedDiskIsListed) {
  MakePlatform({});
  // One entry of 4 characters plus the final null.
  EXPECT_EQ(DriveStrings(os()), std::string("C:\\\0\0", 5));
  EXPECT_EQ(os().GetDriveTypeA("D:\\"), DRIVE_NO_ROOT_DIR);
  EXPECT_EQ(Open(os(), "\\\\.\\D:"), INVALID_HANDLE_VALUE);
  EXPECT_TRUE(kernel_.opens.empty());
}

TEST_F(LinuxPlatformTest, OnlyDevicePathsOfOpticalLettersOpen) {
  MakePlatform({"sr0"});
  kernel_.openResults = {{"/dev/sr0", 30}};
  // In turn: the fixed disk's letter, no device prefix, a trailing backslash, another prefix, a
  // letter without a device, and an empty path. Since /dev/sr0 would open if asked, a path wrongly
  // let through would show in kernel_.opens.
  for (const char* path : {"\\\\.\\C:", "D:", "\\\\.\\D:\\", "\\\\?\\D:", "\\\\.\\E:", ""}) {
    EXPECT_EQ(Open(os(), path), INVALID_HANDLE_VALUE) << path;
  }
  // The path is right here; only the creation mode is refused.
  EXPECT_EQ(os().CreateFileA("\\\\.\\D:", GENERIC_READ, 0, nullptr, /*CREATE_NEW*/ 1, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_TRUE(kernel_.opens.empty());
  EXPECT_EQ(Open(os(), nullptr), INVALID_HANDLE_VALUE);

  const HANDLE lower = Open(os(), "\\\\.\\d:");
  EXPECT_NE(lower, INVALID_HANDLE_VALUE);
  os().CloseHandle(lower);
}

TEST_F(LinuxPlatformTest, AddressComesFromTheIoctlThenFromSysfsElseTheRequestFails) {
  MakePlatform({"sr0"});
  kernel_.openResults = {{"/dev/sr0", 30}};
  // The address link lies under block/, not under class/block/ where the devices are listed. It
  // exists only in the fake kernel's links, not in the folder tree.
  const std::string link = sys_.Root() + "/block/sr0/device";
  struct Case {
    const char* what;
    bool ioctlAnswers;
    const char* sysfsLink;  // null: none
    bool ok;
    SCSI_ADDRESS expected;
  };
  // In the first case the link says 9:0:0:0, so the expected 3, 1, 2, 4 can only come from the
  // ioctl. In the second, channel 2 and target 1 come from the last part of the link, not from
  // target5:0:1 before it, and host 261 appears as port 5, its low 8 bits. The last case has a
  // link, but its final part is not an address.
  const Case cases[] = {
      {"ioctl", true, "../../devices/host9/target9:0:0/9:0:0:0", true, {8, 3, 1, 2, 4}},
      {"sysfs", false, "../../devices/host5/target5:0:1/261:2:1:0", true, {8, 5, 2, 1, 0}},
      {"neither", false, nullptr, false, {}},
      {"sysfs without an address", false, "../../devices/virtual/block/sr0", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The answer packs host, channel, lun and target from the high byte down: 3, 1, 4, 2 make
    // 0x03010402. Other requests get -ENOTTY, as does every request in the cases where the ioctl
    // has no answer.
    kernel_.ioctl = [&c](int fd, unsigned long request, void* argument) {
      EXPECT_EQ(fd, 30);
      if (!c.ioctlAnswers || request != SCSI_IOCTL_GET_IDLUN) return -ENOTTY;
      // host 3, channel 1, target 2, lun 4
      static_cast<int*>(argument)[0] = (3 << 24) | (1 << 16) | (4 << 8) | 2;
      return 0;
    };
    // A link left from the case before would give an address to one that should have none.
    kernel_.links.clear();
    if (c.sysfsLink != nullptr) kernel_.links[link] = c.sysfsLink;

    const HANDLE d = Open(os(), "\\\\.\\D:");
    ASSERT_NE(d, INVALID_HANDLE_VALUE);
    std::uint8_t out[12];
    // The record takes 8 of the 12 bytes, so byte 8 must keep its 0xCC. The 99 in returned
    // likewise shows that a failed request sets the count to 0.
    std::memset(out, 0xCC, sizeof out);
    std::uint32_t returned = 99;
    const bool ok = os().DeviceIoControl(d, IOCTL_SCSI_GET_ADDRESS, nullptr, 0, out,
                                         sizeof(SCSI_ADDRESS), &returned, nullptr);
    EXPECT_EQ(ok, c.ok);
    EXPECT_EQ(out[8], 0xCC) << "written past the record";
    if (c.ok) {
      SCSI_ADDRESS address;
      std::memcpy(&address, out, sizeof address);
      EXPECT_EQ(returned, 8u);
      EXPECT_EQ(address.Length, c.expected.Length);
      EXPECT_EQ(address.PortNumber, c.expected.PortNumber);
      EXPECT_EQ(address.PathId, c.expected.PathId);
      EXPECT_EQ(address.TargetId, c.expected.TargetId);
      EXPECT_EQ(address.Lun, c.expected.Lun);
    } else {
      EXPECT_EQ(returned, 0u);
    }
    // No room for the record: the request fails.
    EXPECT_FALSE(
        os().DeviceIoControl(d, IOCTL_SCSI_GET_ADDRESS, nullptr, 0, out, 7, &returned, nullptr));
    os().CloseHandle(d);
  }
}

TEST_F(LinuxPlatformTest, RequestsOnUnknownHandlesOrWithUnknownCodesFail) {
  MakePlatform({"sr0"});
  kernel_.openResults = {{"/dev/sr0", 30}};
  // This kernel would accept any ioctl, so each failure below is the platform's own decision. The
  // count of 0 at the end confirms that no request got as far as the kernel.
  kernel_.ioctl = [](int, unsigned long, void*) { return 0; };
  PassThroughRequest block{};
  SCSI_ADDRESS address{};
  EXPECT_FALSE(os().DeviceIoControl(INVALID_HANDLE_VALUE, IOCTL_SCSI_GET_ADDRESS, nullptr, 0,
                                    &address, sizeof address, nullptr, nullptr));
  const HANDLE d = Open(os(), "\\\\.\\D:");
  EXPECT_FALSE(os().DeviceIoControl(d, 0x2D1080 /* another device's code */, &block, sizeof block,
                                    &block, sizeof block, nullptr, nullptr));
  // The storage query answers the standard device property only.
  STORAGE_PROPERTY_QUERY query{1, PropertyStandardQuery, {0}};
  STORAGE_DEVICE_DESCRIPTOR descriptor{};
  EXPECT_FALSE(os().DeviceIoControl(d, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query,
                                    &descriptor, sizeof descriptor, nullptr, nullptr));
  query.PropertyId = StorageDeviceProperty;
  // The property is now the right one, but 4 bytes are too few for the descriptor.
  EXPECT_FALSE(os().DeviceIoControl(d, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query,
                                    &descriptor, 4, nullptr, nullptr));
  std::uint32_t returned = 0;
  EXPECT_TRUE(os().DeviceIoControl(d, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query,
                                   &descriptor, sizeof descriptor, &returned, nullptr));
  EXPECT_EQ(returned, sizeof descriptor);
  // 0x05 is the SCSI device type for CD and DVD drives.
  EXPECT_EQ(descriptor.DeviceType, 0x05);
  os().CloseHandle(d);
  EXPECT_FALSE(os().DeviceIoControl(d, IOCTL_SCSI_GET_ADDRESS, nullptr, 0, &address, sizeof address,
                                    nullptr, nullptr));
  EXPECT_EQ(kernel_.ioctlCalls, 0);
}

// The refusal is kept as the thread's last error; the advice is derived from that error alone.
TEST_F(LinuxPlatformTest, FilteredCommandLeavesItsErrnoAndTheAdviceFollowsFromIt) {
  MakePlatform({"sr0"});
  kernel_.openResults = {{"/dev/sr0", 30}};
  // The advice names the running program, whose path is read from this link.
  kernel_.links["/proc/self/exe"] = "/opt/zelta/bin/zelta";
  int error = 0;
  // The error is captured by reference, so each later assignment changes the next answer; while it
  // is 0 the command succeeds.
  kernel_.ioctl = [&error](int, unsigned long request, void*) {
    EXPECT_EQ(request, static_cast<unsigned long>(SG_IO));
    return -error;
  };
  const HANDLE d = Open(os(), "\\\\.\\D:");
  PassThroughRequest block{};
  block.spt.Length = sizeof(SCSI_PASS_THROUGH_DIRECT);
  block.spt.CdbLength = 12;
  block.spt.DataIn = SCSI_IOCTL_DATA_UNSPECIFIED;
  block.spt.Cdb[0] = 0xE6;
  std::uint32_t returned = 0;

  EXPECT_TRUE(os().DeviceIoControl(d, IOCTL_SCSI_PASS_THROUGH_DIRECT, &block, sizeof block, &block,
                                   sizeof block, &returned, nullptr));
  // A command that went through leaves no advice behind.
  EXPECT_EQ(os().TakeCommandRefusalAdvice(), "");

  error = EPERM;
  EXPECT_FALSE(os().DeviceIoControl(d, IOCTL_SCSI_PASS_THROUGH_DIRECT, &block, sizeof block, &block,
                                    sizeof block, &returned, nullptr));
  const std::uint32_t refused = os().GetLastError();
  EXPECT_EQ(refused, ErrnoError(EPERM));
  const std::string advice = os().CommandRefusalAdvice(refused);
  EXPECT_NE(advice.find("refused the drive's self-test commands"), std::string::npos) << advice;
  EXPECT_NE(advice.find("sudo setcap cap_sys_rawio+ep /opt/zelta/bin/zelta"), std::string::npos)
      << advice;

  error = EIO;  // not a matter of permission: no advice
  EXPECT_FALSE(os().DeviceIoControl(d, IOCTL_SCSI_PASS_THROUGH_DIRECT, &block, sizeof block, &block,
                                    sizeof block, &returned, nullptr));
  EXPECT_EQ(os().GetLastError(), ErrnoError(EIO));
  EXPECT_EQ(os().CommandRefusalAdvice(os().GetLastError()), "");

  // What the session notes comes back once, from the first error with advice.
  os().NoteRefusedCommand(ErrnoError(EIO));
  os().NoteRefusedCommand(refused);
  // The same refusal noted twice still gives its advice once: the first take empties it and the
  // second finds nothing.
  os().NoteRefusedCommand(refused);
  EXPECT_EQ(os().TakeCommandRefusalAdvice(), advice);
  EXPECT_EQ(os().TakeCommandRefusalAdvice(), "");

  // This handle was never opened, so the request fails with ERROR_INVALID_HANDLE, which replaces
  // the EIO kept from before.
  EXPECT_FALSE(os().DeviceIoControl(reinterpret_cast<HANDLE>(0x4), IOCTL_SCSI_PASS_THROUGH_DIRECT,
                                    &block, sizeof block, &block, sizeof block, &returned,
                                    nullptr));
  EXPECT_EQ(os().GetLastError(), static_cast<std::uint32_t>(ERROR_INVALID_HANDLE));
  os().CloseHandle(d);
}

TEST_F(LinuxPlatformTest, DevicesRefusedForPermissionAreNamedWithTheirGroup) {
  MakePlatform({"sr0", "sr1"});
  kernel_.groupOf = {{"/dev/sr0", 24}, {"/dev/sr1", 24}};
  kernel_.groupNames = {{24, "cdrom"}};
  kernel_.openResults = {{"/dev/sr0", -EACCES}, {"/dev/sr1", 31}};
  EXPECT_EQ(os().DriveAccessAdvice(), "") << "nothing tried yet";

  DriveStrings(os());
  EXPECT_EQ(Open(os(), "\\\\.\\D:"), INVALID_HANDLE_VALUE);
  const HANDLE e = Open(os(), "\\\\.\\E:");
  ASSERT_NE(e, INVALID_HANDLE_VALUE);
  os().CloseHandle(e);
  // sr0 was refused, but sr1 opened, and one usable drive is enough to hold the advice back.
  EXPECT_EQ(os().DriveAccessAdvice(), "") << "one drive is within reach";

  // EPERM counts as a refusal just like EACCES. With both drives refused, the advice names both
  // devices but their common group only once.
  kernel_.openResults["/dev/sr1"] = -EPERM;
  EXPECT_EQ(Open(os(), "\\\\.\\E:"), INVALID_HANDLE_VALUE);
  EXPECT_EQ(os().DriveAccessAdvice(),
            "/dev/sr0 and /dev/sr1 are not accessible: add yourself to the group cdrom "
            "(sudo usermod -aG cdrom $USER) and log in again");

  // Access granted meanwhile: the advice goes away with the refusal.
  kernel_.openResults["/dev/sr0"] = 30;
  const HANDLE d = Open(os(), "\\\\.\\D:");
  ASSERT_NE(d, INVALID_HANDLE_VALUE);
  os().CloseHandle(d);
  // sr1 is still refused at this point; opening sr0 alone is enough to clear the advice.
  EXPECT_EQ(os().DriveAccessAdvice(), "");
}

TEST_F(LinuxPlatformTest, OnlyPermissionRefusalsCallForAdvice) {
  MakePlatform({"sr0"});
  kernel_.groupOf = {{"/dev/sr0", 24}};
  kernel_.groupNames = {{24, "cdrom"}};
  // A missing node, an absent device and a busy drive can't be cured by joining a group.
  for (const int error : {-ENOENT, -ENXIO, -EBUSY}) {
    kernel_.openResults["/dev/sr0"] = error;
    EXPECT_EQ(Open(os(), "\\\\.\\D:"), INVALID_HANDLE_VALUE);
    EXPECT_EQ(os().DriveAccessAdvice(), "") << error;
  }
  // The earlier errors must not keep the advice back once a real refusal comes, on the same
  // platform object.
  kernel_.openResults["/dev/sr0"] = -EACCES;
  EXPECT_EQ(Open(os(), "\\\\.\\D:"), INVALID_HANDLE_VALUE);
  EXPECT_EQ(os().DriveAccessAdvice(),
            "/dev/sr0 is not accessible: add yourself to the group cdrom "
            "(sudo usermod -aG cdrom $USER) and log in again");
}

TEST_F(LinuxPlatformTest, NoAspiAndTheNtFamily) {
  MakePlatform({});
  // With no ASPI library to load and the NT family reported below, a caller is led to the
  // pass-through requests tested above.
  EXPECT_EQ(os().LoadLibraryA("WNASPI32"), nullptr);
  OSVERSIONINFOA info{};
  // The Windows call expects the caller to fill in the structure's size beforehand.
  info.dwOSVersionInfoSize = sizeof info;
  ASSERT_TRUE(os().GetVersionExA(&info));
  EXPECT_EQ(info.dwPlatformId, VER_PLATFORM_WIN32_NT);
  std::int64_t frequency = 0;
  std::int64_t first = 0;
  std::int64_t second = 0;
  ASSERT_TRUE(os().QueryPerformanceFrequency(&frequency));
  EXPECT_GT(frequency, 0);
  ASSERT_TRUE(os().QueryPerformanceCounter(&first));
  ASSERT_TRUE(os().QueryPerformanceCounter(&second));
  // Two readings may fall on the same tick, so equal values are allowed.
  EXPECT_GE(second, first);
}

}  // namespace
}  // namespace zelta::linux_os
