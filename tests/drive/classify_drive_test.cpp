// The coarse drive class from the capabilities page and the profile list.

#include <string>

#include "drive_fixture.h"

namespace zelta {
namespace {

using sim::DriveAnswer;
using testing::DriveTest;
using Transport = DriveTest::Transport;
using Bytes = std::vector<std::uint8_t>;

// MODE SENSE(10) answer with the capabilities page at byte 8 (no block descriptors).
Bytes CapabilitiesPage(std::uint8_t read, std::uint8_t write) {
  // 42 bytes are the 8-byte header, the page's own 2-byte head and the 32 bytes announced in
  // page[9]. The length in page[1] leaves out its own two bytes, hence 40.
  Bytes page(42, 0);
  page[1] = 40;
  page[8] = 0x2A;
  page[9] = 32;
  // The two bytes the cases vary: in the first, 0x08 means the drive reads DVD-ROM; in the second,
  // 0x01 means it writes CD-R and 0x02 CD-RW.
  page[10] = read;
  page[11] = write;
  return page;
}

// GET CONFIGURATION answer holding the Profile List feature with the given profiles.
Bytes ProfileList(const std::vector<std::uint16_t>& profiles) {
  // An 8-byte header and the 4-byte head of the feature, whose code 0 (Profile List) is already
  // there as zeros. Each profile adds 4 bytes, so two profiles give data[11] = 8 and 20 bytes in
  // all.
  Bytes data(12, 0);
  data[11] = static_cast<std::uint8_t>(profiles.size() * 4);
  data[10] = 0x03;
  for (std::uint16_t profile : profiles) {
    // Profile numbers go high byte first.
    data.push_back(static_cast<std::uint8_t>(profile >> 8));
    data.push_back(static_cast<std::uint8_t>(profile));
    data.push_back(0);
    data.push_back(0);
  }
  // The length does not count its own four bytes: 20 bytes in all are announced as 16. Only the
  // lowest byte is filled in, so the list must stay short enough for the length to fit into 255.
  const auto length = static_cast<std::uint32_t>(data.size() - 4);
  data[3] = static_cast<std::uint8_t>(length);
  return data;
}

struct ClassCase {
  const char* name;
  std::uint8_t read, write;
  std::vector<std::uint16_t> profiles;
  DriveClass code;
  const char* className;
};

// The write bits weigh differently with and without DVD reading. 0x01 alone gives DVD-ROM beside
// 0x08, but without it the profiles decide. 0x03 alone is CD-RW, while 0x08 with 0x03 goes to the
// profiles. A set of profiles that matches no DVD writer class falls back to 4, COMBO. The names
// are padded to nine characters, and the comparison includes the blanks.
const ClassCase kClasses[] = {
    {"CdRom", 0x00, 0x00, {}, 1, "CD-ROM   "},
    {"CdRomWithOtherBits", 0x37, 0x04, {}, 1, "CD-ROM   "},
    {"DvdRom", 0x08, 0x00, {}, 2, "DVD-ROM  "},
    {"DvdRomWithCdrWrite", 0x08, 0x01, {}, 2, "DVD-ROM  "},
    {"CdRw", 0x00, 0x03, {}, 3, "CD-RW    "},
    {"CdRwBitWithoutCdrBitIsCdRom", 0x00, 0x02, {}, 1, "CD-ROM   "},
    {"CdrOnlyGoesToProfiles", 0x00, 0x01, {0x11}, 5, "DVD-R    "},
    {"DvdMinusR", 0x08, 0x03, {0x11}, 5, "DVD-R    "},
    {"DvdMinusRw", 0x08, 0x03, {0x13}, 8, "DVD-RW   "},
    {"DvdMinusRMinusRw", 0x08, 0x03, {0x11, 0x13}, 10, "DVD-R/-RW"},
    {"DvdPlusR", 0x08, 0x03, {0x1B}, 6, "DVD+R    "},
    {"DvdPlusRPlusRw", 0x08, 0x03, {0x1B, 0x1A}, 9, "DVD+R/+RW"},
    {"DvdDual", 0x08, 0x03, {0x11, 0x13, 0x1B, 0x1A}, 11, "DVD DUAL "},
    {"DvdDualAmongCdProfiles",
     0x08,
     0x03,
     {0x08, 0x09, 0x11, 0x0A, 0x13, 0x1B, 0x10, 0x1A},
     11,
     "DVD DUAL "},
    {"OnlyTheLowByteCounts", 0x08, 0x03, {0x0111, 0xFF13, 0x011B, 0x021A}, 11, "DVD DUAL "},
    {"CdProfilesOnly", 0x08, 0x03, {0x08, 0x09, 0x0A, 0x10}, 4, "COMBO    "},
    {"PlusRwAloneIsCombo", 0x08, 0x03, {0x1A}, 4, "COMBO    "},
    {"NoProfiles", 0x08, 0x03, {}, 4, "COMBO    "},
    {"OddSum", 0x08, 0x03, {0x11, 0x1B}, 4, "COMBO    "},
};

class Classify : public DriveTest, public ::testing::WithParamInterface<ClassCase> {};

// A row with no profiles that expects 4 must still have asked for the list, because the page alone
// could not settle it; the last check counts on that.
TEST_P(Classify, MapsCapabilitiesAndProfilesToTheClass) {
  const ClassCase& c = GetParam();
  std::shared_ptr<sim::ScriptDrive> drive;
  auto session = SelectedDrive(Transport::PassThrough, &drive);
  const Bytes page = CapabilitiesPage(c.read, c.write);
  const Bytes profiles = ProfileList(c.profiles);
  // The handler holds page and profiles by reference, so both must outlive the ClassifyDrive call.
  // Commands other than MODE SENSE(10), 0x5A, and GET CONFIGURATION, 0x46, simply succeed.
  drive->SetHandler([&](const sim::DriveRequest& request) {
    if (request.cdb[0] == 0x5A) return testing::Answer(request, page);
    if (request.cdb[0] == 0x46) return testing::Answer(request, profiles);
    return DriveAnswer::Good();
  });
  const DriveClass code = session->ClassifyDrive();
  EXPECT_EQ(code, c.code);
  EXPECT_STREQ(AtapiDevice::DriveClassName(code), c.className);
  // The profile list is asked for only when the page cannot decide.
  EXPECT_EQ(drive->CountOpcode(0x46) > 0, !c.profiles.empty() || c.code == 4);
}

INSTANTIATE_TEST_SUITE_P(Table, Classify, ::testing::ValuesIn(kClasses),
                         [](const auto& info) { return std::string(info.param.name); });

using ClassifyDriveTest = DriveTest;

TEST_F(ClassifyDriveTest, FailingCommandsGiveUnknownOrCombo) {
  std::shared_ptr<sim::ScriptDrive> drive;
  auto session = SelectedDrive(Transport::PassThrough, &drive);

  // Sense key 5 with 0x24 is an illegal request with an invalid field: the drive refuses the
  // capabilities page.
  drive->SetHandler([](const sim::DriveRequest& request) {
    return request.cdb[0] == 0x5A ? DriveAnswer::Check(5, 0x24) : DriveAnswer::Good();
  });
  EXPECT_EQ(session->ClassifyDrive(), 0);
  // Without the page there is nothing to refine, so the profile list must not be asked for.
  EXPECT_EQ(drive->CountOpcode(0x46), 0u);

  // These bits leave the decision to the profiles. When that second command fails, what the page
  // said still counts and the answer is 4, not 0.
  const Bytes page = CapabilitiesPage(0x08, 0x03);
  drive->SetHandler([&](const sim::DriveRequest& request) {
    if (request.cdb[0] == 0x5A) return testing::Answer(request, page);
    if (request.cdb[0] == 0x46) return DriveAnswer::Check(5, 0x20);
    return DriveAnswer::Good();
  });
  EXPECT_EQ(session->ClassifyDrive(), 4);
}

TEST_F(ClassifyDriveTest, ClearsAUnitAttentionFirst) {
  std::shared_ptr<sim::ScriptDrive> drive;
  auto session = SelectedDrive(Transport::PassThrough, &drive);
  // Answers are queued in the order the commands are expected: a unit attention for the first TEST
  // UNIT READY, success for the second, then the page. Read byte 0x08 with no write bits settles
  // the class as 2, so no fourth command follows.
  drive->Push(DriveAnswer::Check(6, 0x29));
  drive->Push(DriveAnswer::Good());
  drive->Push(DriveAnswer::Good(), CapabilitiesPage(0x08, 0x00));
  // Commands the drive got before this point are left out of the count.
  const std::size_t before = drive->Received().size();
  EXPECT_EQ(session->ClassifyDrive(), 2);
  const auto received = drive->Received();
  // An assertion and not an expectation, because the lines below index three entries.
  ASSERT_EQ(received.size() - before, 3u);
  EXPECT_EQ(received[before][0], 0x00);
  EXPECT_EQ(received[before + 1][0], 0x00);
  EXPECT_EQ(received[before + 2][0], 0x5A);
}

// The profile list claims 252 bytes of descriptors but the drive reports one descriptor moved.
// Whatever lies past the reported answer must not count, here bytes that look like DVD profiles.
TEST_F(ClassifyDriveTest, LyingProfileListLengthReadsOnlyWhatWasReturned) {
  std::shared_ptr<sim::ScriptDrive> drive;
  auto session = SelectedDrive(Transport::PassThrough, &drive);
  const Bytes page = CapabilitiesPage(0x08, 0x03);
  Bytes profiles = ProfileList({0x1A});
  // 0xFC is 252, room for 63 descriptors of 4 bytes, while the list built here holds one and is 16
  // bytes long.
  profiles[11] = 0xFC;
  const auto returned = static_cast<std::uint32_t>(profiles.size());
  profiles.resize(248, 0);
  // Descriptors after the real one start at byte 16, so their low profile bytes are 17, 21 and so
  // on up to 245. With 0x1B there, a reader that trusts the claimed length finds DVD+R beside the
  // genuine 0x1A.
  for (std::size_t at = returned + 1; at < profiles.size(); at += 4) profiles[at] = 0x1B;
  drive->SetHandler([&](const sim::DriveRequest& request) {
    if (request.cdb[0] == 0x5A) return testing::Answer(request, page);
    if (request.cdb[0] == 0x46) {
      // Called for the bytes it hands over; its own result is dropped in favour of one that
      // reports only the 16 genuine bytes as moved.
      testing::Answer(request, profiles);
      return DriveAnswer::Good(returned);
    }
    return DriveAnswer::Good();
  });
  EXPECT_EQ(session->ClassifyDrive(), 4);  // DVD+RW alone; with the look-alikes it would be 9
}

TEST_F(ClassifyDriveTest, NamesOfEveryCode) {
  const char* const names[] = {"UNKNOWN  ", "CD-ROM   ", "DVD-ROM  ", "CD-RW    ",
                               "COMBO    ", "DVD-R    ", "DVD+R    ", "DVD+RW   ",
                               "DVD-RW   ", "DVD+R/+RW", "DVD-R/-RW", "DVD DUAL "};
  // Code 7, DVD+RW, has its name checked only here: no row of the class table expects it, and
  // profile 0x1A alone gives 4.
  for (DriveClass code = 0; code < 12; ++code) {
    EXPECT_STREQ(AtapiDevice::DriveClassName(code), names[code]);
  }
  // 12 is the first code past the table; codes out of range share the name of code 0.
  EXPECT_STREQ(AtapiDevice::DriveClassName(12), "UNKNOWN  ");
  EXPECT_STREQ(AtapiDevice::DriveClassName(255), "UNKNOWN  ");
}

}  // namespace
}  // namespace zelta
