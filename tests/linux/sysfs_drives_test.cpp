/*
 * Checks how optical drives are found in a made-up sysfs tree and how a drive's SCSI address is
 * read from its device link. The first part needs only directory names under class/block, the
 * second only the text of the link.
 */
#include "platform/linux/sysfs_drives.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fake_kernel.h"

namespace zelta::linux_os {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(SysfsDrivesTest, OpticalDevicesComeInNumericOrderAndNothingElseCounts) {
  testing::TempTree sys;
  // Only "sr" followed by nothing but digits counts. Sorted as text, sr10 would come before sr2.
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
  // The last path component must be exactly four decimal numbers; a trailing slash is ignored.
  // 1099511627776 is 2 to the 40th, so the LUN needs 64 bits.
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
    // Must stop the test on a mismatch, because the lines below dereference the optional.
    ASSERT_EQ(address.has_value(), c.valid);
    if (!c.valid) continue;
    EXPECT_EQ(address->host, c.address.host);
    EXPECT_EQ(address->channel, c.address.channel);
    EXPECT_EQ(address->target, c.address.target);
    EXPECT_EQ(address->lun, c.address.lun);
  }
}

}  // namespace
}  // namespace zelta::linux_os
