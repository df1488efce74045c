// The feature list of GET CONFIGURATION: header, request types, the profile list and the self-test
// feature 0xFFDF with its flag bytes in the window's row order.

#include <gtest/gtest.h>

#include <map>

#include "sim/drive_probe.h"

namespace zelta::testing {
namespace {

std::uint32_t Be32(const std::vector<std::uint8_t>& d, std::size_t at) {
  return (std::uint32_t{d[at]} << 24) | (std::uint32_t{d[at + 1]} << 16) |
         (std::uint32_t{d[at + 2]} << 8) | d[at + 3];
}

// Feature code -> offset of its descriptor, walking the whole answer.
std::map<std::uint16_t, std::size_t> Descriptors(const std::vector<std::uint8_t>& d) {
  std::map<std::uint16_t, std::size_t> found;
  std::size_t at = 8;
  while (at + 4 <= d.size()) {
    found[static_cast<std::uint16_t>((d[at] << 8) | d[at + 1])] = at;
    at += 4u + d[at + 3];
  }
  EXPECT_EQ(at, d.size()) << "descriptors must fill the answer exactly";
  return found;
}

TEST(FeatureList, AllFeaturesInOrderWithExactLengths) {
  DriveProbe probe(ModelConfig("kd4411r"));
  const Outcome all = probe.GetConfiguration(0, 0, 4096);
  ASSERT_TRUE(all.Good());
  ASSERT_GE(all.data.size(), 8u);
  EXPECT_EQ(Be32(all.data, 0), all.data.size() - 4);
  EXPECT_EQ((all.data[6] << 8) | all.data[7], 0x0008);  // a CD is loaded

  const auto found = Descriptors(all.data);
  ASSERT_TRUE(found.count(0x0000) && found.count(0x0001) && found.count(0xFFDF));
  std::uint16_t previous = 0;
  for (const auto& [code, at] : found) {
    EXPECT_LE(previous, code);
    previous = code;
  }
  EXPECT_EQ(found.begin()->second, 8u);  // the profile list comes first

  // Profile list: CD-RW, CD-R, CD-ROM with the loaded CD-ROM marked current.
  const std::size_t p = found.at(0x0000);
  ASSERT_EQ(all.data[p + 3], 12);
  const std::vector<std::uint8_t> profiles(all.data.begin() + static_cast<long>(p) + 4,
                                           all.data.begin() + static_cast<long>(p) + 16);
  EXPECT_EQ(profiles, (std::vector<std::uint8_t>{0, 0x0A, 0, 0, 0, 0x09, 0, 0, 0, 0x08, 1, 0}));

  const std::size_t s = found.at(0xFFDF);
  EXPECT_EQ(all.data[s + 3], 8);
  EXPECT_EQ(s + 12, all.data.size()) << "the vendor feature is the last one";
}

TEST(FeatureList, LengthReportsEverythingWhileOnlyTheAllocationIsSent) {
  DriveProbe probe(ModelConfig("dvd-writer"));
  const std::uint32_t full = Be32(probe.GetConfiguration(0, 0, 4096).data, 0);
  const Outcome cut = probe.GetConfiguration(0, 0, 16);
  ASSERT_TRUE(cut.Good());
  EXPECT_EQ(cut.data.size(), 16u);
  EXPECT_EQ(Be32(cut.data, 0), full);
  EXPECT_TRUE(cut.guardIntact);
}

TEST(FeatureList, RequestTypesSelectFeatures) {
  sim::FirmwareConfig config = ModelConfig("kd4411r");
  config.medium = false;
  DriveProbe probe(config);

  // RT 2: the one feature asked for, here the profile list with nothing current.
  const Outcome one = probe.GetConfiguration(2, 0, 248);
  ASSERT_TRUE(one.Good());
  EXPECT_EQ(Be32(one.data, 0), 4u + 4u + 12u);
  EXPECT_EQ((one.data[6] << 8) | one.data[7], 0);  // no medium, no current profile
  EXPECT_EQ(one.data[8], 0);
  EXPECT_EQ(one.data[9], 0);
  EXPECT_EQ(one.data[14], 0);  // CD-RW not current

  const Outcome vendor = probe.GetConfiguration(2, 0xFFDF, 248);
  ASSERT_EQ(vendor.data.size(), 20u);
  EXPECT_EQ(vendor.data[8], 0xFF);
  EXPECT_EQ(vendor.data[9], 0xDF);

  const Outcome absent = probe.GetConfiguration(2, 0x0105, 248);
  ASSERT_TRUE(absent.Good());
  EXPECT_EQ(Be32(absent.data, 0), 4u);

  // RT 1 leaves out what needs a disc; RT 0 from a starting feature leaves out smaller codes.
  const auto current = Descriptors(probe.GetConfiguration(1, 0, 4096).data);
  EXPECT_FALSE(current.count(0x0010));
  EXPECT_TRUE(current.count(0x0003));
  const auto from = Descriptors(probe.GetConfiguration(0, 0x0100, 4096).data);
  EXPECT_FALSE(from.count(0x0003));
  EXPECT_TRUE(from.count(0x0100) && from.count(0xFFDF));

  EXPECT_EQ(probe.GetConfiguration(3, 0, 248).Sense(), (std::array<int, 3>{5, 0x24, 0}));
}

TEST(SelfTestFeature, FlagBytesFollowTheRowsWithTrayTestsSwapped) {
  struct Case {
    std::vector<int> offered;           // by test index
    std::array<std::uint8_t, 7> flags;  // descriptor bytes 5..11, by row
  };
  const Case cases[] = {
      {{0, 1, 2, 3, 4, 5, 6}, {2, 2, 2, 2, 2, 2, 2}},
      {{}, {0, 0, 0, 0, 0, 0, 0}},
      {{5}, {0, 0, 0, 0, 2, 0, 0}},  // test 5 (Tray Out) is row 4
      {{4}, {0, 0, 0, 0, 0, 2, 0}},  // test 4 (Tray In) is row 5
      {{0, 2, 6}, {2, 0, 2, 0, 0, 0, 2}},
  };
  for (const Case& c : cases) {
    sim::FirmwareConfig config = ModelConfig("kd4411r");
    config.offered = {};
    for (int test : c.offered) config.offered[static_cast<std::size_t>(test)] = true;
    DriveProbe probe(config);
    const Outcome answer = probe.GetConfiguration(2, 0xFFDF, 248);
    ASSERT_EQ(answer.data.size(), 20u);
    EXPECT_EQ(answer.data[11], 8);
    EXPECT_EQ(answer.data[12], 0);  // byte 4 of the descriptor
    for (std::size_t row = 0; row < 7; ++row) {
      EXPECT_EQ(answer.data[13 + row], c.flags[row]) << "row " << row;
    }
  }
}

TEST(SelfTestFeature, OnlyTheKaldorCarriesIt) {
  for (const char* model : {"cdrom", "dvdrom", "cdrw", "combo", "dvd-writer", "dvd-plus"}) {
    DriveProbe probe(ModelConfig(model));
    const Outcome all = probe.GetConfiguration(0, 0, 4096);
    ASSERT_TRUE(all.Good()) << model;
    EXPECT_FALSE(Descriptors(all.data).count(0xFFDF)) << model;
  }
}

TEST(MediaStatus, ReportsTrayAndMediumWithOneShotEvents) {
  DriveProbe probe(ModelConfig("kd4411r"));
  Outcome status = probe.MediaStatus();
  ASSERT_TRUE(status.Good());
  ASSERT_EQ(status.data.size(), 8u);
  EXPECT_EQ((std::vector<std::uint8_t>(status.data.begin(), status.data.begin() + 4)),
            (std::vector<std::uint8_t>{0x00, 0x06, 0x04, 0x56}));
  EXPECT_EQ(status.data[4], 0);     // no event
  EXPECT_EQ(status.data[5], 0x02);  // closed, medium present

  ASSERT_TRUE(probe.Eject().Good());
  status = probe.MediaStatus();
  EXPECT_EQ(status.data[4], 3);  // media removal
  EXPECT_EQ(status.data[5], 0x01);
  EXPECT_EQ(probe.MediaStatus().data[4], 0);

  ASSERT_TRUE(probe.Load().Good());
  status = probe.MediaStatus();
  EXPECT_EQ(status.data[4], 2);  // new media
  EXPECT_EQ(status.data[5], 0x02);

  EXPECT_EQ(probe.Send({0x4A, 0x00, 0, 0, 0x10, 0, 0, 0, 8}, sim::Direction::In, 8).Sense(),
            (std::array<int, 3>{5, 0x24, 0}));  // only polled requests
  // Operational change, power and device busy have nothing to tell; external requests (the
  // front panel's) are not a class this drive has.
  const auto classOnly = [&](std::uint8_t classes) {
    return probe.Send({0x4A, 0x01, 0, 0, classes, 0, 0, 0, 8}, sim::Direction::In, 8).data;
  };
  EXPECT_EQ(classOnly(0x02), (std::vector<std::uint8_t>{0, 6, 1, 0x56, 0, 0, 0, 0}));
  EXPECT_EQ(classOnly(0x04), (std::vector<std::uint8_t>{0, 6, 2, 0x56, 0, 1, 0, 0}));  // active
  EXPECT_EQ(classOnly(0x40), (std::vector<std::uint8_t>{0, 6, 6, 0x56, 0, 0, 0, 0}));
  EXPECT_EQ(classOnly(0x08), (std::vector<std::uint8_t>{0x00, 0x02, 0x80, 0x56}));
}

TEST(MediaStatus, EmptyDriveClosedAndOpen) {
  sim::FirmwareConfig config = ModelConfig("cdrom");
  config.medium = false;
  DriveProbe probe(config);
  EXPECT_EQ(probe.MediaStatus().data[5], 0x00);
  probe.Eject();
  EXPECT_EQ(probe.MediaStatus().data[5], 0x01);
}

}  // namespace
}  // namespace zelta::testing
