/*
 * Checks the helpers that build the window title and the drive line, recognise the supported
 * model, trim the log path and pick the default drive. Formatting and trimming work on hand-built
 * DriveInfo values and 256-byte buffers, some with no terminating zero. The default-drive tests
 * add model drives to a simulated PC first and create the AtapiDevice afterwards, since its drive
 * count is checked straight after creation.
 */
#include "app/startup.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "drive/atapi_device.h"
#include "model_drive.h"
#include "support/sim_fixture.h"

namespace zelta::testing {
namespace {

TEST(StartupTest, WindowTitleEndsInOneSpace) {
  EXPECT_EQ(WindowTitle(), "ZELTA v1.0.8 ");
}

DriveInfo Drive(int adapter, int path, int target, int lun, const char* root, const char* id,
                const char* revision) {
  DriveInfo info;
  info.adapter = static_cast<std::int16_t>(adapter);
  info.path = static_cast<std::int16_t>(path);
  info.target = static_cast<std::int16_t>(target);
  info.lun = static_cast<std::int16_t>(lun);
  std::strncpy(info.rootPath, root, sizeof info.rootPath - 1);
  std::strncpy(info.identification, id, sizeof info.identification - 1);
  std::strncpy(info.productRevision, revision, sizeof info.productRevision - 1);
  return info;
}

struct LineCase {
  const char* name;
  DriveInfo info;
  std::string line;
  friend void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }
};

class DriveLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(DriveLineTest, Formats) {
  EXPECT_EQ(FormatDriveLine(GetParam().info), GetParam().line);
}

// The adapter is padded to two characters, the identification right-aligned in 24 and the revision
// in 4, and the root loses its backslash. The 13 characters of the ACME text therefore get 11
// blanks before them; with no root, the identification follows the numbers after one blank.
INSTANTIATE_TEST_SUITE_P(
    Drives, DriveLineTest,
    ::testing::Values(
        LineCase{"Supported", Drive(1, 0, 1, 0, "E:\\", kSupportedIdentification, "1.0A"),
                 " 1-0-1-0 E:KALDOR  CD-RW  KD4411R   1.0A"},
        LineCase{"Unidentified", Drive(0, 0, 0, 0, "D:\\", "", ""),
                 " 0-0-0-0 D:" + std::string(24, ' ') + " " + std::string(4, ' ')},
        LineCase{"AspiWithoutRoot", Drive(12, 0, 3, 1, "", kSupportedIdentification, "1.0A"),
                 "12-0-3-1 KALDOR  CD-RW  KD4411R   1.0A"},
        LineCase{"ShortTextsRightAligned", Drive(2, 1, 0, 0, "F:\\", "ACME    CDROM", "2"),
                 " 2-1-0-0 F:" + std::string(11, ' ') + "ACME    CDROM    2"}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return info.param.name; });

TEST(StartupTest, DriveLineStopsAtTheEndOfUnterminatedTexts) {
  DriveInfo info = Drive(0, 0, 0, 0, "G:\\", "", "");
  // Both fields are filled to the last byte, so the formatter has to stop at the field's size. All
  // 32 X and 5 R appear: the widths 24 and 4 are minimums and cut nothing.
  std::memset(info.identification, 'X', sizeof info.identification);
  std::memset(info.productRevision, 'R', sizeof info.productRevision);
  EXPECT_EQ(FormatDriveLine(info), " 0-0-0-0 G:" + std::string(32, 'X') + " RRRRR");
}

// The match covers case and trailing blanks: the model text is 24 characters with two blanks at
// its end, so one blank more or fewer fails. Null is accepted as input and gives false.
TEST(StartupTest, OnlyTheExactModelIsSupported) {
  EXPECT_TRUE(IsSupportedIdentification("KALDOR  CD-RW  KD4411R  "));
  EXPECT_FALSE(IsSupportedIdentification("Kaldor  CD-RW  KD4411R  "));
  EXPECT_FALSE(IsSupportedIdentification("KALDOR  CD-RW  KD4411R"));  // right-aligned: no match
  EXPECT_FALSE(IsSupportedIdentification("KALDOR  CD-RW  KD4411R   "));
  EXPECT_FALSE(IsSupportedIdentification(""));
  EXPECT_FALSE(IsSupportedIdentification(nullptr));
}

struct TrimCase {
  const char* name;
  std::string stored;  // the buffer's bytes; the rest of the 256 is zero
  std::string path;
  friend void PrintTo(const TrimCase& c, std::ostream* os) { *os << c.name; }
};

class TrimLogPathTest : public ::testing::TestWithParam<TrimCase> {};

TEST_P(TrimLogPathTest, RemovesBlanksAndControlCharactersAtBothEnds) {
  std::vector<char> buffer(256, 0);
  std::memcpy(buffer.data(), GetParam().stored.data(), GetParam().stored.size());
  EXPECT_EQ(TrimLogPath(buffer.data(), buffer.size()), GetParam().path);
}

// In the last case the length 10 keeps the zero and the four characters after it in the stored
// string; without it the literal would end at "a.log".
INSTANTIATE_TEST_SUITE_P(
    Values, TrimLogPathTest,
    ::testing::Values(TrimCase{"Plain", "C:\\zelta\\test.log", "C:\\zelta\\test.log"},
                      TrimCase{"Surrounded", " \t C:\\my logs\\a.log\r\n ", "C:\\my logs\\a.log"},
                      TrimCase{"OnlyBlanks", "   \t\r\n", ""}, TrimCase{"Empty", "", ""},
                      TrimCase{"StopsAtTheZero", std::string("a.log\0junk", 10), "a.log"}),
    [](const ::testing::TestParamInfo<TrimCase>& info) { return info.param.name; });

TEST(StartupTest, TrimLogPathStaysInsideABufferWithoutZero) {
  // Exactly 256 bytes on the heap, no terminating zero: a read past them is caught by ASan.
  auto buffer = std::make_unique<char[]>(256);
  std::memset(buffer.get(), 'p', 256);
  buffer[0] = ' ';
  buffer[255] = '\n';
  // The blank in front and the newline at the end go, which leaves 256 - 2 = 254.
  EXPECT_EQ(TrimLogPath(buffer.get(), 256), std::string(254, 'p'));
}

class DefaultDriveTest : public SimTest {};

TEST_F(DefaultDriveTest, TheLastSupportedDriveIsTheDefault) {
  ModelDrive first;
  ModelDrive other;
  other.identification = "KALDOR  CD-RW  kd4411r  ";
  ModelDrive second;
  int target = 0;
  // The drives become targets 0, 1 and 2 with letters E, F and G; target is raised only after the
  // letter was taken from it. The middle one differs in case only, so two supported drives remain,
  // and index 2 wins over 0.
  for (ModelDrive* model : {&first, &other, &second}) {
    sim::SimDevice device;
    device.letter = static_cast<char>('E' + target);
    device.target = static_cast<std::uint8_t>(target++);
    device.drive = model->drive;
    pc().AddDevice(device);
  }
  AtapiDevice device([](const char*) {});
  ASSERT_EQ(device.GetDriveCount(), 3);

  EXPECT_EQ(DefaultDriveIndex(device), 2);
  EXPECT_EQ(FormatDriveLine(*device.GetDriveInfo(2)), " 0-0-2-0 G:KALDOR  CD-RW  KD4411R   1.0A");
}

TEST_F(DefaultDriveTest, NoSupportedDriveGivesNone) {
  ModelDrive other;
  other.identification = "ACME    CDROM 52X       ";
  sim::SimDevice device;
  device.letter = 'E';
  device.drive = other.drive;
  pc().AddDevice(device);
  AtapiDevice session([](const char*) {});
  ASSERT_EQ(session.GetDriveCount(), 1);

  EXPECT_EQ(DefaultDriveIndex(session), -1);
}

}  // namespace
}  // namespace zelta::testing
