/*
 * Tests how optical drives are found in sysfs: listing the srN devices, reading a SCSI address
 * from a device link, and telling which bus a drive hangs on. The tests build small trees and pass
 * their root in place of /sys, so the machine's own drives play no part. Address parsing works on
 * the link text alone and needs no tree.
 */
#include "platform/linux/sysfs_drives.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "fake_kernel.h"
#include "platform/records.h"

namespace zelta::linux_os {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(SysfsDrivesTest, OpticalDevicesComeInNumericOrderAndNothingElseCounts) {
  testing::TempTree sys;
  // Only "sr" followed by nothing but digits counts, which drops sr, srx, sr1a and sr0p1. Sorted
  // as text the rest would come out as sr10, sr2, sr9.
  for (const char* name : {"sr10", "sda", "sr2", "loop0", "sr9", "sr", "srx", "sr1a", "sr0p1"}) {
    sys.MakeDir(std::string("class/block/") + name);
  }
  EXPECT_THAT(ListOpticalDevices(sys.Root()), ElementsAre("sr2", "sr9", "sr10"));
}

TEST(SysfsDrivesTest, NoOpticalDevicesOrNoSysfsGiveAnEmptyList) {
  testing::TempTree sys;
  sys.MakeDir("class/block/sda");
  EXPECT_THAT(ListOpticalDevices(sys.Root()), IsEmpty());
  EXPECT_THAT(ListOpticalDevices(sys.Root() + "/missing"), IsEmpty());
}

TEST(SysfsDrivesTest, AddressIsTheLastComponentOfTheDeviceLink) {
  struct Case {
    const char* link;
    bool valid;
    ScsiAddress address;
  };
  // An address is exactly four unsigned decimal fields; three, five, an empty one, a sign or a
  // letter are refused, while a trailing slash is not. The LUN 1099511627776 is 2 to the power of
  // 40, so it needs 64 bits.
  const Case cases[] = {
      {"../../../devices/pci0000:00/0000:00:1f.2/ata2/host1/target1:0:0/1:0:0:0",
       true,
       {1, 0, 0, 0}},
      {"../../devices/platform/host12/target12:3:7/12:3:7:5/", true, {12, 3, 7, 5}},
      {"300:0:0:1099511627776", true, {300, 0, 0, 1099511627776ull}},
      {"../../devices/host1/target1:0:0", false, {}},
      {"../host1/1:0:0:0:0", false, {}},
      {"../host1/1:0:x:0", false, {}},
      {"../host1/1::0:0", false, {}},
      {"../host1/-1:0:0:0", false, {}},
      {"", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    const std::optional<ScsiAddress> address = ParseAddressLink(c.link);
    ASSERT_EQ(address.has_value(), c.valid);
    if (!c.valid) continue;
    EXPECT_EQ(address->host, c.address.host);
    EXPECT_EQ(address->channel, c.address.channel);
    EXPECT_EQ(address->target, c.address.target);
    EXPECT_EQ(address->lun, c.address.lun);
  }
}

// The bus as sysfs lays it out: a drive in a USB enclosure (usb-storage under a USB interface of
// the host controller), one on a libata port, one behind a SCSI host of its own (tcm_loop,
// virtio-scsi), each reached as /sys/class/block/srN/device.
TEST(SysfsDrivesTest, TheBusIsTheDevicesTheDriveLiesUnder) {
  testing::TempTree sys;
  namespace fs = std::filesystem;
  const struct {
    const char* name;
    const char* device;     // under devices/
    // Null for sr1, whose tree has no subsystem link but the drive's own, so its path is all there
    // is to tell ATAPI by.
    const char* busDevice;  // the device above it that belongs to a bus, and that bus
    const char* bus;
    std::uint32_t type;
  } cases[] = {
      {"sr0", "platform/vhci_hcd.0/usb1/1-1/1-1:1.0/host3/target3:0:0/3:0:0:0",
       "platform/vhci_hcd.0/usb1/1-1/1-1:1.0", "usb", BusTypeUsb},
      {"sr1", "pci0000:00/0000:00:01.1/ata2/host1/target1:0:0/1:0:0:0", nullptr, nullptr,
       BusTypeAtapi},
      {"sr2", "tcm_loop_0/tcm_loop_adapter_1/host4/target4:0:1/4:0:1:0",
       "tcm_loop_0/tcm_loop_adapter_1", "tcm_loop_bus", BusTypeScsi},
  };
  sys.MakeDir("bus/usb");
  sys.MakeDir("bus/tcm_loop_bus");
  sys.MakeDir("bus/scsi");
  for (const auto& c : cases) {
    const std::string device = "devices/" + std::string(c.device);
    sys.MakeDir(device + "/block/" + c.name);
    sys.MakeDir("class/block");
    fs::create_directory_symlink(sys.Root() + "/" + device + "/block/" + c.name,
                                 sys.Root() + "/class/block/" + c.name);
    fs::create_directory_symlink(sys.Root() + "/" + device,
                                 sys.Root() + "/" + device + "/block/" + c.name + "/device");
    // Every drive's own subsystem is scsi, the USB one included, so the answer has to come from
    // further up the path.
    fs::create_directory_symlink(sys.Root() + "/bus/scsi",
                                 sys.Root() + "/" + device + "/subsystem");
    if (c.busDevice != nullptr) {
      fs::create_directory_symlink(sys.Root() + "/bus/" + c.bus,
                                   sys.Root() + "/devices/" + c.busDevice + "/subsystem");
    }
    EXPECT_EQ(StorageBusOf(sys.Root(), c.name), c.type) << c.name;
  }
  // There is no entry for sr7 in the tree, and that gives the unknown type.
  EXPECT_EQ(StorageBusOf(sys.Root(), "sr7"), BusTypeUnknown);
}

}  // namespace
}  // namespace zelta::linux_os
