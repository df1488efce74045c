// Discovery over pass-through against the system's own devices. Under Wine, scripts/windows.sh
// makes D: a CD-ROM drive letter backed by a folder (and says so in ZELTA_WINE_CDROM): its device
// opens, but the system knows no SCSI address for it and carries out no command on it.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "drive/atapi_device.h"
#include "platform/application.h"

namespace zelta {
namespace {

TEST(PassThroughDiscoveryTest, CdromLetterWithoutADriveBehindIt) {
  const char* letter = std::getenv("ZELTA_WINE_CDROM");
  if (letter == nullptr || *letter == '\0') {
    GTEST_SKIP() << "no CD-ROM drive letter prepared (scripts/windows.sh prepares D: under Wine)";
  }
  const std::string root = std::string(1, *letter) + ":\\";
  Application::SetTag(0);
  AtapiDevice session(nullptr);

  ASSERT_FALSE(session.AspiMode());
  ASSERT_EQ(session.GetDriveCount(), 1);
  const DriveInfo* drive = session.GetDriveInfo(0);
  ASSERT_NE(drive, nullptr);
  EXPECT_EQ(std::string(drive->rootPath), root);
  EXPECT_EQ(drive->viaAspi, 0);
  // The address query failed: the drive keeps a made-up address.
  EXPECT_EQ(drive->adapter, 2);
  EXPECT_EQ(drive->path, 0);
  EXPECT_EQ(drive->target, 0);
  EXPECT_EQ(drive->lun, 0);
  // No command reached a drive: nothing identified, nothing classified.
  EXPECT_STREQ(drive->identification, "");
  EXPECT_EQ(drive->driveClass, 0);

  ASSERT_TRUE(session.SelectDrive(0));
  EXPECT_NE(session.DeviceHandle(), INVALID_HANDLE_VALUE);
  EXPECT_FALSE(session.TestUnitReady());
  EXPECT_EQ(session.LastResult().status, 0);  // the system refused the request
  EXPECT_EQ(session.LastResult().cdb[0], 0x00);
  session.CloseDrive();
  EXPECT_EQ(session.DeviceHandle(), INVALID_HANDLE_VALUE);
}

}  // namespace
}  // namespace zelta
