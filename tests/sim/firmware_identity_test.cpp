// What each model tells about itself: INQUIRY data, the capabilities page and the profile list, and
// that together they put every model in the class it is meant to have.

#include <gtest/gtest.h>

#include <string>

#include "sim/drive_probe.h"

namespace zelta::testing {
namespace {

// Sends SCSI commands to simulated drive models and checks what each one says about itself.
// ClassOf works from the capabilities page alone where it can and asks for the profile list when
// the page leaves the class open. The model table feeds both the INQUIRY check and ClassOf, so a
// model whose name and capabilities disagree fails there. Each test builds its own probe, so no
// drive state passes from one test to another.
std::string Field(const std::vector<std::uint8_t>& data, std::size_t from, std::size_t count) {
  return std::string(data.begin() + static_cast<std::ptrdiff_t>(from),
                     data.begin() + static_cast<std::ptrdiff_t>(from + count));
}

// The class the program derives from page 0x2A and the profile list.
std::string ClassOf(DriveProbe& probe) {
  const Outcome page = probe.ModeSense();
  // Bytes 10 and 11 are read next, so an answer under 12 bytes cannot be classified.
  if (!page.Good() || page.data.size() < 12) return "UNKNOWN";
  // The page starts at byte 8, after the mode header, so these are its bytes 2 and 3: DVD-ROM
  // reading, then CD-R and CD-RW writing.
  const bool r = (page.data[10] & 0x08) != 0;
  const bool w1 = (page.data[11] & 0x01) != 0;
  const bool w2 = (page.data[11] & 0x02) != 0;
  // Order matters: each test relies on the earlier ones having returned. A drive that reads DVD
  // and writes CD-RW passes all three and needs the profile list.
  if (!w1 && !r) return "CD-ROM";
  if (r && !w2) return "DVD-ROM";
  if (!r && w2) return "CD-RW";
  const Outcome config = probe.GetConfiguration(2, 0, 248);
  if (!config.Good()) return "COMBO";
  int sum = 0;
  // The profile list descriptor starts at byte 8 with its additional length in byte 11. Profiles
  // follow from byte 12, four bytes each, with the low byte of the number second. A length of 8
  // reads bytes 13 and 17; the size check stops at the end of a cut answer.
  for (std::size_t o = 0; o < config.data[11] && 13 + o < config.data.size(); o += 4) {
    switch (config.data[13 + o]) {
      case 0x11:
        sum += 1;
        break;
      case 0x13:
        sum += 2;
        break;
      case 0x1B:
        sum += 4;
        break;
      case 0x1A:
        sum += 8;
        break;
      default:
        break;
    }
  }
  // Each profile adds its own power of two, so the sum names the set as long as a profile is
  // listed once: 0x1B and 0x1A give 4 + 8 = 12. Sets without a case here, such as 0x1A alone (8),
  // count as COMBO.
  switch (sum) {
    case 1:
      return "DVD-R";
    case 2:
      return "DVD-RW";
    case 3:
      return "DVD-R/-RW";
    case 4:
      return "DVD+R";
    case 12:
      return "DVD+R/+RW";
    case 15:
      return "DVD DUAL";
    default:
      return "COMBO";
  }
}

// The identification is a std::string because the blank-id case holds 24 NUL characters, which a C
// string would end at the first.
struct ModelCase {
  const char* model;
  std::string identification;  // vendor and product, 24 characters
  const char* driveClass;
};

class ModelTest : public ::testing::TestWithParam<ModelCase> {};

TEST_P(ModelTest, InquiryIsStandardAndClassMatches) {
  DriveProbe probe(ModelConfig(GetParam().model));
  const Outcome inquiry = probe.Inquiry();
  ASSERT_TRUE(inquiry.Good());
  ASSERT_EQ(inquiry.data.size(), 96u);
  EXPECT_EQ(inquiry.data[0], 0x05);         // CD/DVD device
  EXPECT_EQ(inquiry.data[1], 0x80);         // removable
  EXPECT_EQ(inquiry.data[3] & 0x0F, 0x02);  // response data format 2
  EXPECT_EQ(inquiry.data[4], 91);           // 96 - 5
  // Vendor (8 characters) and product (16) sit side by side, so one 24-byte field covers bytes 8
  // to 31.
  EXPECT_EQ(Field(inquiry.data, 8, 24), GetParam().identification);
  // Starts after the identification, since blank-id has NULs there; the bytes from 32 to 55 must
  // be printable for that model too.
  for (std::size_t i = 32; i < 56; ++i) {
    EXPECT_TRUE(inquiry.data[i] >= 0x20 && inquiry.data[i] < 0x7F) << "byte " << i;
  }
  EXPECT_EQ(ClassOf(probe), GetParam().driveClass);
}

INSTANTIATE_TEST_SUITE_P(
    Models, ModelTest,
    ::testing::Values(ModelCase{"kd4411r", "KALDOR  CD-RW  KD4411R  ", "CD-RW"},
                      ModelCase{"cdrom", "ORVANTE CD-ROM OCD-5240 ", "CD-ROM"},
                      ModelCase{"dvdrom", "MERIDAQ DVD-ROM MD-1648 ", "DVD-ROM"},
                      ModelCase{"cdrw", "TESSARA CD-RW TR-5232   ", "CD-RW"},
                      ModelCase{"combo", "BRELLIN COMBO BC-2452   ", "COMBO"},
                      ModelCase{"dvd-writer", "VELMONT DVD-RW VDR-1620 ", "DVD DUAL"},
                      ModelCase{"dvd-plus", "VELMONT DVD+RW VDP-0840 ", "DVD+R/+RW"},
                      ModelCase{"blank-id", std::string(24, '\0'), "CD-ROM"}),
    [](const auto& info) {
      std::string name = info.param.model;
      // GoogleTest accepts only letters, digits and underscores in parameter names, so
      // "dvd-writer" becomes "dvd_writer".
      for (char& c : name) {
        if (c == '-') c = '_';
      }
      return name;
    });

TEST(Inquiry, ShortAllocationCutsTheAnswerButNotItsLength) {
  DriveProbe probe(ModelConfig("kd4411r"));
  const Outcome inquiry = probe.Inquiry(36);
  ASSERT_TRUE(inquiry.Good());
  EXPECT_EQ(inquiry.answer.transferred, 36u);
  // Byte 4 describes the full 96-byte answer, so it stays 91 although 36 bytes were sent.
  EXPECT_EQ(inquiry.data[4], 91);
  EXPECT_TRUE(inquiry.guardIntact);
}

TEST(Inquiry, VitalProductDataAreRefused) {
  DriveProbe probe(ModelConfig("kd4411r"));
  // Bit 0 of byte 1 asks for vital product data, here page 0x80; the refusal is 5/24, invalid
  // field in the command.
  const Outcome evpd = probe.Send({0x12, 0x01, 0x80, 0, 96}, sim::Direction::In, 96);
  EXPECT_EQ(evpd.Sense(), (std::array<int, 3>{5, 0x24, 0}));
  EXPECT_TRUE(evpd.data.empty());
}

TEST(Inquiry, MuteDriveNeverAnswersYetServesOtherCommands) {
  DriveProbe probe(ModelConfig("mute"));
  for (int attempt = 0; attempt < 10; ++attempt) {
    const Outcome inquiry = probe.Inquiry();
    EXPECT_FALSE(inquiry.answer.carriedOut);
    EXPECT_TRUE(inquiry.guardIntact);
  }
  // ClassOf needs no INQUIRY, so a mute drive can still be classified.
  EXPECT_EQ(ClassOf(probe), "CD-ROM");
}

TEST(CapabilitiesPage, LayoutAndReadCapsPerPageControl) {
  DriveProbe probe(ModelConfig("dvd-writer"));
  const Outcome current = probe.ModeSense(0x2A, 42);
  ASSERT_TRUE(current.Good());
  ASSERT_EQ(current.data.size(), 42u);
  // The whole answer's length, though only 42 bytes went out: the header's 6 after the length
  // field and the page, whose MMC-3 length covers 30 bytes and 5 write speeds of 4.
  EXPECT_EQ(current.data[9], 30 + 4 * 5);
  EXPECT_EQ((current.data[0] << 8) | current.data[1], 6 + 2 + current.data[9]);
  EXPECT_EQ(current.data[6], 0);
  EXPECT_EQ(current.data[7], 0);  // no block descriptors: the page is at byte 8
  EXPECT_EQ(current.data[8], 0x2A);
  EXPECT_EQ(current.data[10] & 0x08, 0x08);
  EXPECT_EQ(current.data[11] & 0x03, 0x03);

  const Outcome changeable = probe.ModeSense(0x40 | 0x2A, 42);
  ASSERT_TRUE(changeable.Good());
  EXPECT_EQ(changeable.data[10], 0);
  EXPECT_EQ(changeable.data[11], 0);

  EXPECT_EQ(probe.ModeSense(0xC0 | 0x2A).Sense(), (std::array<int, 3>{5, 0x39, 0}));
  EXPECT_EQ(probe.ModeSense(0x08).Sense(), (std::array<int, 3>{5, 0x24, 0}));  // a disk's page
}

TEST(UnknownCommands, AreInvalidOperationCodes) {
  DriveProbe probe(ModelConfig("cdrw"));
  // A drive without the self-test feature does not know the vendor command either.
  for (std::uint8_t opcode : {0xE6, 0xA4, 0xFF}) {
    // For 0xE6 the second byte is the sub-command that requests a test, so the refusal is due to
    // the opcode and not to a bad sub-command.
    EXPECT_EQ(probe.Send({opcode, 0x02}, sim::Direction::None, 0).Sense(),
              (std::array<int, 3>{5, 0x20, 0}))
        << int{opcode};
  }
}

}  // namespace
}  // namespace zelta::testing
