// The disc as the drive reads it: sectors of the image, the capacity, the TOC in its formats, disc
// and track information, READ CD with the parts of the raw sector, and the answers of an empty
// drive, an open tray and a disc still spinning up.

#include <gtest/gtest.h>

#include <filesystem>

#include "app/temp_dir.h"
#include "platform/sim/cd_sector.h"
#include "platform/sim/disc_image.h"
#include "sim/drive_probe.h"
#include "support/iso_image.h"

namespace zelta::testing {
namespace {

using Sense = std::array<int, 3>;
constexpr Sense kInvalidField{5, 0x24, 0};
constexpr std::uint32_t kSectors = 40;

std::uint32_t Be32(const std::vector<std::uint8_t>& d, std::size_t at) {
  return (std::uint32_t{d[at]} << 24) | (std::uint32_t{d[at + 1]} << 16) |
         (std::uint32_t{d[at + 2]} << 8) | d[at + 3];
}

class DiscTest : public ::testing::Test {
 protected:
  DiscTest() {
    path_ = dir_.File("disc.iso");
    EXPECT_TRUE(WriteIsoImage(path_, kSectors));
    std::string error;
    image_ = sim::DiscImage::Open(path_, &error);
    EXPECT_TRUE(image_) << error;
    config_ = ModelConfig("kd4411r");
    config_.disc = image_;
    config_.powerOnSeconds = 0;
  }

  TempDir dir_;
  std::string path_;
  std::shared_ptr<const sim::DiscImage> image_;
  sim::FirmwareConfig config_;
};

TEST_F(DiscTest, ReadsReturnTheImagesSectorsWithinTheHostsLength) {
  DriveProbe probe(config_);
  const Outcome two = probe.Send({0x28, 0, 0, 0, 0, 20, 0, 0, 2}, sim::Direction::In, 4096);
  ASSERT_TRUE(two.Good());
  ASSERT_EQ(two.data.size(), 4096u);
  std::vector<std::uint8_t> expected = IsoSector(20);
  const std::vector<std::uint8_t> next = IsoSector(21);
  expected.insert(expected.end(), next.begin(), next.end());
  EXPECT_EQ(two.data, expected);

  // READ(12) of the same; a host buffer of 3000 bytes gets 3000 and not a byte more.
  const Outcome cut = probe.Send({0xA8, 0, 0, 0, 0, 20, 0, 0, 0, 2}, sim::Direction::In, 3000);
  ASSERT_TRUE(cut.Good());
  EXPECT_EQ(cut.data, std::vector<std::uint8_t>(expected.begin(), expected.begin() + 3000));
  EXPECT_TRUE(cut.guardIntact);

  EXPECT_TRUE(probe.Send({0x28, 0, 0, 0, 0, 39, 0, 0, 0}, sim::Direction::In, 0).Good());
  EXPECT_EQ(probe.Send({0x28, 0, 0, 0, 0, 39, 0, 0, 2}, sim::Direction::In, 4096).Sense(),
            (Sense{5, 0x21, 0}));  // the second sector lies past the disc
  EXPECT_EQ(
      probe.Send({0xA8, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 1}, sim::Direction::In, 2048).Sense(),
      (Sense{5, 0x21, 0}));
}

TEST_F(DiscTest, CapacityTocAndInformationDescribeOneClosedDataTrack) {
  DriveProbe probe(config_);
  const Outcome capacity = probe.Send({0x25}, sim::Direction::In, 8);
  ASSERT_TRUE(capacity.Good());
  EXPECT_EQ(Be32(capacity.data, 0), kSectors - 1);
  EXPECT_EQ(Be32(capacity.data, 4), 2048u);

  // Format 0: track 1 at 0 and the lead-out at the capacity, by address or in MSF.
  const Outcome toc = probe.Send({0x43, 0, 0, 0, 0, 0, 0, 0, 100}, sim::Direction::In, 100);
  ASSERT_TRUE(toc.Good());
  EXPECT_EQ(toc.data,
            (std::vector<std::uint8_t>{0, 18,   1,    1, 0, 0x14, 1, 0,       0, 0, 0, 0,  //
                                       0, 0x14, 0xAA, 0, 0, 0,    0, kSectors}));
  const Outcome msf = probe.Send({0x43, 0x02, 0, 0, 0, 0, 0xAA, 0, 100}, sim::Direction::In, 100);
  EXPECT_EQ(msf.data,
            (std::vector<std::uint8_t>{0, 10, 1, 1, 0, 0x14, 0xAA, 0, 0, 0, 2, kSectors}));
  // Format 1 asked for the old way, in the control byte, as the kernel's cdrom layer does.
  const Outcome session = probe.Send({0x43, 0, 0, 0, 0, 0, 0, 0, 12, 0x40}, sim::Direction::In, 12);
  EXPECT_EQ(session.data, (std::vector<std::uint8_t>{0, 10, 1, 1, 0, 0x14, 1, 0, 0, 0, 0, 0}));
  // Format 2: A0, A1, A2 and the track, in MSF.
  const Outcome full = probe.Send({0x43, 0x02, 2, 0, 0, 0, 1, 0, 200}, sim::Direction::In, 200);
  ASSERT_TRUE(full.Good());
  ASSERT_EQ(full.data.size(), 4u + 4 * 11);
  EXPECT_EQ(full.data[3 + 4], 0xA0);
  EXPECT_EQ(full.data[4 + 11 + 3], 0xA1);
  EXPECT_EQ((std::vector<std::uint8_t>(full.data.begin() + 4 + 22 + 8, full.data.begin() + 4 + 33)),
            (std::vector<std::uint8_t>{0, 2, kSectors}));  // the lead-out at 00:02:40
  for (std::uint8_t format : {3, 4, 5}) {
    EXPECT_EQ(probe.Send({0x43, 0, format, 0, 0, 0, 0, 0, 100}, sim::Direction::In, 100).Sense(),
              kInvalidField)
        << int{format};  // no PMA, ATIP or CD-Text on a pressed disc
  }
  EXPECT_EQ(probe.Send({0x43, 0, 0, 0, 0, 0, 2, 0, 100}, sim::Direction::In, 100).Sense(),
            kInvalidField);

  const Outcome disc = probe.Send({0x51, 0, 0, 0, 0, 0, 0, 0, 34}, sim::Direction::In, 34);
  ASSERT_TRUE(disc.Good());
  EXPECT_EQ(disc.data[2], 0x0E);  // complete
  EXPECT_EQ(disc.data[4], 1);     // one session

  // Track information by track number, by address and by session number: the one track.
  for (const std::uint8_t type : {1, 0, 2}) {
    const std::uint8_t number = type == 0 ? 30 : 1;
    const Outcome track =
        probe.Send({0x52, type, 0, 0, 0, number, 0, 0, 36}, sim::Direction::In, 36);
    ASSERT_TRUE(track.Good()) << int{type};
    EXPECT_EQ(track.data[2], 1);
    EXPECT_EQ(track.data[5] & 0x0F, 4);  // data, uninterrupted
    EXPECT_EQ(Be32(track.data, 24), kSectors);
  }
  EXPECT_EQ(probe.Send({0x52, 1, 0, 0, 0, 2, 0, 0, 36}, sim::Direction::In, 36).Sense(),
            kInvalidField);

  const Outcome formats = probe.Send({0x23, 0, 0, 0, 0, 0, 0, 0, 12}, sim::Direction::In, 12);
  EXPECT_EQ(formats.data, (std::vector<std::uint8_t>{0, 0, 0, 8, 0, 0, 0, kSectors, 2, 0, 8, 0}));
}

TEST_F(DiscTest, MediaCommandsTellWhyThereIsNothingToRead) {
  const std::vector<std::vector<std::uint8_t>> commands = {
      {0x28, 0, 0, 0, 0, 0, 0, 0, 1},      {0x25},
      {0x43, 0, 0, 0, 0, 0, 0, 0, 12},     {0x51, 0, 0, 0, 0, 0, 0, 0, 34},
      {0x52, 1, 0, 0, 0, 1, 0, 0, 36},     {0x23, 0, 0, 0, 0, 0, 0, 0, 12},
      {0xBE, 0, 0, 0, 0, 0, 0, 0, 1, 0x10}};
  struct State {
    const char* what;
    bool medium;
    bool trayOpen;
    double powerOn;
    Sense sense;
  };
  const State states[] = {{"empty", false, false, 0, {2, 0x3A, 1}},
                          {"open", true, true, 0, {2, 0x3A, 2}},
                          {"spinning up", true, false, 5, {2, 0x04, 1}}};
  for (const State& state : states) {
    config_.medium = state.medium;
    config_.trayOpen = state.trayOpen;
    config_.powerOnSeconds = state.powerOn;
    DriveProbe probe(config_);
    for (const auto& cdb : commands) {
      sim::DriveRequest request;
      std::copy(cdb.begin(), cdb.end(), request.cdb.begin());
      std::vector<std::uint8_t> buffer(2048);
      request.direction = sim::Direction::In;
      request.data = buffer.data();
      request.length = 2048;
      request.now = probe.now;
      const sim::DriveAnswer answer = probe.Drive().Execute(request);
      EXPECT_EQ((Sense{answer.SenseKey(), answer.sense[12], answer.sense[13]}), state.sense)
          << state.what << " " << std::hex << int{cdb[0]};
      EXPECT_EQ(answer.transferred, 0u);
    }
  }
}

// Horner's rule in GF(2^8) over x^8 + x^4 + x^3 + x^2 + 1: zero for a code word of the parity
// check matrix [1 ... 1; a^(n-1) ... 1].
bool IsCodeWord(const std::vector<std::uint8_t>& word) {
  std::uint8_t sum = 0;
  std::uint8_t weighted = 0;
  for (std::uint8_t b : word) {
    sum ^= b;
    weighted = static_cast<std::uint8_t>(((weighted << 1) ^ ((weighted & 0x80) ? 0x1D : 0)) ^ b);
  }
  return sum == 0 && weighted == 0;
}

TEST_F(DiscTest, ReadCdHandsOutThePartsOfTheRawSector) {
  DriveProbe probe(config_);
  const Outcome user = probe.Send({0xBE, 0, 0, 0, 0, 20, 0, 0, 1, 0x10}, sim::Direction::In, 2048);
  ASSERT_TRUE(user.Good());
  EXPECT_EQ(user.data, IsoSector(20));

  // All of it: sync, header (00:02:20 in BCD, Mode 1), user data, EDC, zeros, P and Q parity.
  const Outcome raw =
      probe.Send({0xBE, 0x08, 0, 0, 0, 20, 0, 0, 1, 0xF8}, sim::Direction::In, 2352);
  ASSERT_TRUE(raw.Good());
  const std::vector<std::uint8_t>& f = raw.data;
  ASSERT_EQ(f.size(), 2352u);
  EXPECT_EQ((std::vector<std::uint8_t>(f.begin(), f.begin() + 16)),
            (std::vector<std::uint8_t>{0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                       0xFF, 0, 0x00, 0x02, 0x20, 0x01}));
  EXPECT_EQ((std::vector<std::uint8_t>(f.begin() + 16, f.begin() + 2064)), IsoSector(20));
  // The EDC, computed bit by bit with the polynomial as ECMA-130 gives it, least significant first.
  std::uint32_t edc = 0;
  for (std::size_t i = 0; i < 2064; ++i) {
    edc ^= f[i];
    for (int bit = 0; bit < 8; ++bit) edc = (edc >> 1) ^ ((edc & 1) ? 0xD8018001u : 0);
  }
  EXPECT_EQ(f[2064] | (f[2065] << 8) | (f[2066] << 16) | (std::uint32_t{f[2067]} << 24), edc);
  // Every P column (24 words and 2 parity, down the 43 columns of each byte plane) and Q diagonal
  // (43 words and 2 parity) is a code word.
  const std::uint8_t* area = f.data() + 12;
  for (std::uint32_t plane = 0; plane < 2; ++plane) {
    for (std::uint32_t column = 0; column < 43; ++column) {
      std::vector<std::uint8_t> word;
      for (std::uint32_t row = 0; row < 26; ++row)
        word.push_back(area[2 * (column + 43 * row) + plane]);
      EXPECT_TRUE(IsCodeWord(word)) << "P column " << column;
    }
    for (std::uint32_t diagonal = 0; diagonal < 26; ++diagonal) {
      std::vector<std::uint8_t> word;
      for (std::uint32_t i = 0; i < 43; ++i) {
        word.push_back(area[2 * ((44 * i + 43 * diagonal) % 1118) + plane]);
      }
      word.push_back(area[2 * (1118 + diagonal) + plane]);
      word.push_back(area[2 * (1144 + diagonal) + plane]);
      EXPECT_TRUE(IsCodeWord(word)) << "Q diagonal " << diagonal;
    }
  }

  // READ CD MSF of 00:02:20 up to 00:02:22, header and data: two sectors of 2052 bytes.
  const Outcome headed =
      probe.Send({0xB9, 0, 0, 0, 2, 20, 0, 2, 22, 0x30}, sim::Direction::In, 8192);
  ASSERT_TRUE(headed.Good());
  EXPECT_EQ(headed.data.size(), 2u * 2052);

  EXPECT_EQ(probe.Send({0xBE, 0x04, 0, 0, 0, 20, 0, 0, 1, 0x10}, sim::Direction::In, 2352).Sense(),
            (Sense{5, 0x64, 0}));  // an audio sector asked of a data track
  for (const std::uint8_t flags : {0x80, 0x08, 0x12}) {
    EXPECT_EQ(probe.Send({0xBE, 0, 0, 0, 0, 20, 0, 0, 1, flags}, sim::Direction::In, 2352).Sense(),
              kInvalidField)
        << int{flags};  // sync alone, EDC without data, C2 pointers
  }
}

TEST_F(DiscTest, AnImageThatShrinksUnderTheDriveGivesAReadError) {
  DriveProbe probe(config_);
  std::filesystem::resize_file(path_, std::uintmax_t{20} * 2048);
  EXPECT_TRUE(probe.Send({0x28, 0, 0, 0, 0, 19, 0, 0, 1}, sim::Direction::In, 2048).Good());
  const Outcome gone = probe.Send({0x28, 0, 0, 0, 0, 30, 0, 0, 1}, sim::Direction::In, 2048);
  EXPECT_EQ(gone.Sense(), (Sense{3, 0x11, 0}));
  EXPECT_TRUE(gone.data.empty());
}

TEST_F(DiscTest, OnlyAnIsoImageOfWholeSectorsWithinACdServes) {
  std::string error;
  const auto refused = [&](const std::string& file) {
    error.clear();
    return sim::DiscImage::Open(file, &error) == nullptr && !error.empty();
  };
  EXPECT_TRUE(refused(dir_.File("missing.iso")));
  std::filesystem::resize_file(path_, std::uintmax_t{40} * 2048 + 100);
  EXPECT_TRUE(refused(path_));
  EXPECT_NE(error.find("whole 2048-byte sectors"), std::string::npos) << error;
  std::filesystem::resize_file(path_, std::uintmax_t{10} * 2048);
  EXPECT_TRUE(refused(path_));  // no volume descriptor at sector 16
  std::filesystem::resize_file(path_, std::uintmax_t{sim::kMaxDiscSectors + 1} * 2048);
  EXPECT_TRUE(refused(path_));
  EXPECT_NE(error.find("80-minute"), std::string::npos) << error;

  // Without an image the disc reads as zeros.
  config_.disc = nullptr;
  DriveProbe blank(config_);
  const Outcome zeros = blank.Send({0x28, 0, 0, 0, 0, 16, 0, 0, 1}, sim::Direction::In, 2048);
  EXPECT_EQ(zeros.data, std::vector<std::uint8_t>(2048, 0));
  EXPECT_EQ(Be32(blank.Send({0x25}, sim::Direction::In, 8).data, 0), sim::kBlankDiscSectors - 1);
}

TEST(CdAddresses, MsfCountsTheTwoSecondGap) {
  EXPECT_EQ(sim::MsfOf(0).second, 2);
  const sim::Msf end = sim::MsfOf(sim::kMaxDiscSectors);
  EXPECT_EQ(end.minute, 80);
  EXPECT_EQ(end.second, 0);
  std::uint32_t lba = 0;
  EXPECT_TRUE(sim::LbaOf({1, 2, 3}, &lba));
  EXPECT_EQ(lba, (60u + 2) * 75 + 3 - 150);
  EXPECT_FALSE(sim::LbaOf({0, 1, 74}, &lba));  // before the first sector
  EXPECT_FALSE(sim::LbaOf({0, 60, 0}, &lba));
}

}  // namespace
}  // namespace zelta::testing
