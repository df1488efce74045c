// The mode pages a drive of its kind has, what MODE SELECT may change in them, its speeds, and the
// one story that page 0x2A, the feature list, GET PERFORMANCE and GET EVENT STATUS tell together.

#include <gtest/gtest.h>

#include <map>

#include "sim/drive_probe.h"

namespace zelta::testing {
namespace {

using Sense = std::array<int, 3>;
constexpr Sense kInvalidParameter{5, 0x26, 0};

std::uint16_t Be16(const std::vector<std::uint8_t>& d, std::size_t at) {
  return static_cast<std::uint16_t>((d[at] << 8) | d[at + 1]);
}
std::uint32_t Be32(const std::vector<std::uint8_t>& d, std::size_t at) {
  return (std::uint32_t{Be16(d, at)} << 16) | Be16(d, at + 2);
}

// Page code -> the page's bytes, walking a MODE SENSE(10) answer.
std::map<int, std::vector<std::uint8_t>> Pages(const std::vector<std::uint8_t>& answer) {
  std::map<int, std::vector<std::uint8_t>> pages;
  EXPECT_EQ(Be16(answer, 0) + 2u, answer.size());
  std::size_t at = 8 + Be16(answer, 6);
  while (at + 2 <= answer.size()) {
    const std::size_t size = 2u + answer[at + 1];
    EXPECT_LE(at + size, answer.size());
    pages[answer[at] & 0x3F].assign(
        answer.begin() + static_cast<long>(at),
        answer.begin() + static_cast<long>(std::min(at + size, answer.size())));
    at += size;
  }
  return pages;
}

std::map<int, std::vector<std::uint8_t>> AllPages(DriveProbe& probe, std::uint8_t pageControl = 0) {
  const Outcome all = probe.ModeSense(static_cast<std::uint8_t>(pageControl << 6 | 0x3F), 4096);
  EXPECT_TRUE(all.Good());
  return Pages(all.data);
}

// MODE SELECT(10) of one page (the bytes as MODE SENSE gave them, changed by the caller).
Outcome Select(DriveProbe& probe, std::vector<std::uint8_t> page, std::uint8_t flags = 0x10) {
  std::vector<std::uint8_t> list(8, 0);
  page[0] &= 0x3F;
  list.insert(list.end(), page.begin(), page.end());
  const auto length = static_cast<std::uint16_t>(list.size());
  return probe.Send({0x55, flags, 0, 0, 0, 0, 0, static_cast<std::uint8_t>(length >> 8),
                     static_cast<std::uint8_t>(length)},
                    sim::Direction::Out, length, list);
}

TEST(ModePages, AWriterHasTheCdRwPagesAndAReaderNoWriteParameters) {
  DriveProbe writer(ModelConfig("kd4411r"));
  const auto pages = AllPages(writer);
  std::vector<int> codes;
  codes.reserve(pages.size());
  for (const auto& [code, page] : pages) codes.push_back(code);
  EXPECT_EQ(codes, (std::vector<int>{0x01, 0x05, 0x0D, 0x0E, 0x1A, 0x2A}));
  EXPECT_EQ(pages.at(0x05)[1], 0x32);
  EXPECT_EQ(pages.at(0x05)[2] & 0x0F, 1);  // track at once
  EXPECT_EQ(Be16(pages.at(0x0D), 4), 60);
  EXPECT_EQ(Be16(pages.at(0x0D), 6), 75);

  DriveProbe reader(ModelConfig("cdrom"));
  EXPECT_FALSE(AllPages(reader).count(0x05));
  // Each page alone, in all three page controls, has the same length.
  for (std::uint8_t control : {0, 1, 2}) {
    for (const auto& [code, page] : pages) {
      const Outcome one = writer.ModeSense(static_cast<std::uint8_t>(control << 6 | code), 4096);
      ASSERT_TRUE(one.Good()) << code;
      EXPECT_EQ(one.data.size(), 8 + page.size()) << code;
    }
  }
  EXPECT_EQ(writer.Send({0x5A, 0, 0x2A, 0x01, 0, 0, 0, 0, 200}, sim::Direction::In, 200).Sense(),
            (Sense{5, 0x24, 0}));  // no subpages
}

TEST(ModePages, ModeSelectChangesOnlyWhatTheMaskAllows) {
  DriveProbe probe(ModelConfig("kd4411r"));
  const auto masks = AllPages(probe, 1);
  EXPECT_EQ(masks.at(0x05)[2], 0x7F);  // write type, test write, link size valid, BUFE
  for (std::size_t i = 2; i < masks.at(0x2A).size(); ++i) EXPECT_EQ(masks.at(0x2A)[i], 0) << i;

  std::vector<std::uint8_t> write = AllPages(probe).at(0x05);
  write[2] = static_cast<std::uint8_t>((write[2] & 0xF0) | 0x02);  // session at once
  write[2] |= 0x10;                                                // test write
  ASSERT_TRUE(Select(probe, write).Good());
  EXPECT_EQ(AllPages(probe).at(0x05)[2] & 0x1F, 0x12);
  EXPECT_EQ(AllPages(probe, 2).at(0x05)[2] & 0x0F, 1) << "defaults stay";

  const struct {
    const char* what;
    std::function<void(std::vector<std::uint8_t>&)> change;
  } refused[] = {
      {"raw writing", [](auto& p) { p[2] = static_cast<std::uint8_t>((p[2] & 0xF0) | 0x03); }},
      {"packet writing", [](auto& p) { p[2] &= 0xF0; }},
      {"R-W sub-channel", [](auto& p) { p[4] = 0x02; }},
      {"a reserved byte", [](auto& p) { p[6] = 0x01; }},
      {"a shorter page", [](auto& p) { p.pop_back(), p[1] = static_cast<std::uint8_t>(p[1] - 1); }},
  };
  for (const auto& c : refused) {
    std::vector<std::uint8_t> page = AllPages(probe).at(0x05);
    c.change(page);
    EXPECT_EQ(Select(probe, page).Sense(), kInvalidParameter) << c.what;
    EXPECT_EQ(AllPages(probe).at(0x05)[2] & 0x1F, 0x12) << c.what << ": nothing changed";
  }
  std::vector<std::uint8_t> capabilities = AllPages(probe).at(0x2A);
  capabilities[2] ^= 0x01;
  EXPECT_EQ(Select(probe, capabilities).Sense(), kInvalidParameter);
  EXPECT_EQ(Select(probe, write, 0x11).Sense(), (Sense{5, 0x24, 0}));  // saving
  EXPECT_EQ(
      probe.Send({0x55, 0x10, 0, 0, 0, 0, 0, 0, 4}, sim::Direction::Out, 4, {0, 0, 0, 0}).Sense(),
      (Sense{5, 0x1A, 0}));
  // An ATAPI drive knows no 6-byte mode commands.
  EXPECT_EQ(probe.Send({0x1A, 0, 0x2A, 0, 0xFF}, sim::Direction::In, 255).Sense(),
            (Sense{5, 0x20, 0}));
}

TEST(Speeds, SetCdSpeedChoosesWhatTheDriveCanAndPage2AShowsIt) {
  DriveProbe probe(ModelConfig("kd4411r"));
  const auto speedsOf = [&] {
    const std::vector<std::uint8_t> p = AllPages(probe).at(0x2A);
    return std::array<std::uint16_t, 2>{Be16(p, 14), Be16(p, 28)};  // current read, write
  };
  EXPECT_EQ(speedsOf(), (std::array<std::uint16_t, 2>{8467, 7762}));  // 48x, 44x
  // 20x asked for reading; 7000 kB/s for writing lies between 32x and 40x: 32x.
  ASSERT_TRUE(probe.Send({0xBB, 0, 0x0D, 0xC8, 0x1B, 0x58}, sim::Direction::None, 0).Good());
  EXPECT_EQ(speedsOf(), (std::array<std::uint16_t, 2>{3528, 5645}));
  ASSERT_TRUE(probe.Send({0xBB, 0, 0, 1, 0, 1}, sim::Direction::None, 0).Good());
  EXPECT_EQ(speedsOf(), (std::array<std::uint16_t, 2>{706, 706}));  // the slowest of each
  ASSERT_TRUE(probe.Send({0xBB, 0, 0xFF, 0xFF, 0xFF, 0xFF}, sim::Direction::None, 0).Good());
  EXPECT_EQ(speedsOf(), (std::array<std::uint16_t, 2>{8467, 7762}));

  // SET STREAMING: 1764 kB in 500 ms read is 3528 kB/s.
  std::vector<std::uint8_t> descriptor(28, 0);
  descriptor[14] = 0x06;
  descriptor[15] = 0xE4;
  descriptor[18] = 0x01;
  descriptor[19] = 0xF4;
  ASSERT_TRUE(probe.Send({0xB6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 28}, sim::Direction::Out, 28, descriptor)
                  .Good());
  EXPECT_EQ(speedsOf()[0], 3528);
}

TEST(Capabilities, PageFeaturesPerformanceAndEventsTellOneStory) {
  for (const char* model : {"kd4411r", "cdrom", "dvdrom", "cdrw", "combo", "dvd-writer"}) {
    SCOPED_TRACE(model);
    DriveProbe probe(ModelConfig(model));
    probe.PollUntilReady();
    const std::vector<std::uint8_t> page = AllPages(probe).at(0x2A);
    const Outcome config = probe.GetConfiguration(0, 0, 4096);
    std::map<int, std::vector<std::uint8_t>> features;
    for (std::size_t at = 8; at + 4 <= config.data.size(); at += 4u + config.data[at + 3]) {
      features[Be16(config.data, at)].assign(
          config.data.begin() + static_cast<long>(at),
          config.data.begin() + static_cast<long>(at + 4 + config.data[at + 3]));
    }
    const bool writer = (page[3] & 0x01) != 0;
    // Buffer underrun protection, writing and test writing as track at once says.
    ASSERT_EQ(features.count(0x002D), writer ? 1u : 0u);
    if (writer) {
      EXPECT_EQ((page[4] & 0x80) != 0, (features[0x002D][4] & 0x40) != 0);
      EXPECT_EQ((page[3] & 0x04) != 0, (features[0x002D][4] & 0x04) != 0);
      EXPECT_EQ((page[3] & 0x02) != 0, (features[0x002D][4] & 0x02) != 0);
    }
    // Write speeds: page 0x2A's descriptors are GET PERFORMANCE's, the current one among them.
    std::vector<std::uint32_t> pageSpeeds;
    for (std::size_t i = 0; i < Be16(page, 30); ++i)
      pageSpeeds.push_back(Be16(page, 32 + 4 * i + 2));
    EXPECT_EQ(pageSpeeds.empty(), !writer);
    const Outcome performance =
        probe.Send({0xAC, 0, 0, 0, 0, 0, 0, 0, 0, 16, 0x03}, sim::Direction::In, 8 + 16 * 16);
    std::vector<std::uint32_t> reported;
    for (std::size_t at = 8; at + 16 <= performance.data.size(); at += 16) {
      reported.push_back(Be32(performance.data, at + 12));
    }
    EXPECT_EQ(reported, pageSpeeds);
    if (writer) {
      EXPECT_NE(std::find(pageSpeeds.begin(), pageSpeeds.end(), Be16(page, 28)), pageSpeeds.end());
      EXPECT_TRUE(features[0x0107][4] & 0x02);  // write speeds in GET PERFORMANCE
      EXPECT_TRUE(probe.Send({0x5C, 0, 0, 0, 0, 0, 0, 0, 12}, sim::Direction::In, 12).Good());
    }
    // Event classes: operational change for Morphing's events, power for Power Management,
    // device busy for the Core feature's busy events, media for the removable medium.
    const Outcome events = probe.Send({0x4A, 0x01, 0, 0, 0x56, 0, 0, 0, 8}, sim::Direction::In, 8);
    ASSERT_TRUE(events.Good());
    const std::uint8_t classes = events.data[3];
    EXPECT_EQ((classes & 0x02) != 0, (features[0x0002][4] & 0x02) != 0);
    EXPECT_EQ((classes & 0x04) != 0, features.count(0x0100) == 1);
    EXPECT_EQ((classes & 0x40) != 0, (features[0x0001][8] & 0x01) != 0);
    EXPECT_TRUE(classes & 0x10);
    // A loaded CD: reading it is current, and READ CD of CD-DA commands is known (it meets a data
    // track here), as page 0x2A says.
    EXPECT_TRUE(features[0x001E][2] & 0x01);
    EXPECT_TRUE(page[5] & 0x01);
    EXPECT_EQ(probe.Send({0xBE, 0x04, 0, 0, 0, 0, 0, 0, 1, 0x10}, sim::Direction::In, 2352).Sense(),
              (Sense{5, 0x64, 0}));
    // Speed selection and SET STREAMING, as Real Time Streaming says.
    EXPECT_TRUE(features[0x0107][4] & 0x08);
    EXPECT_TRUE(features[0x0107][4] & 0x01);
  }
}

TEST(Mechanism, StatusDiagnosticAndBuffer) {
  sim::FirmwareConfig config = ModelConfig("kd4411r");
  config.failing[0] = true;
  DriveProbe probe(config);
  EXPECT_EQ(probe.Send({0xBD, 0, 0, 0, 0, 0, 0, 0, 0, 8}, sim::Direction::In, 8).data[1], 0x00);
  ASSERT_TRUE(probe.Eject().Good());
  EXPECT_EQ(probe.Send({0xBD, 0, 0, 0, 0, 0, 0, 0, 0, 8}, sim::Direction::In, 8).data[1], 0x10);
  // SEND DIAGNOSTIC's own self-test covers the laser, which fails here.
  const Outcome diagnostic = probe.Send({0x1D, 0x04}, sim::Direction::None, 0);
  EXPECT_EQ(diagnostic.Sense(), (Sense{4, 0x3E, 0x03}));
  EXPECT_GT(diagnostic.answer.seconds, 1.0);

  const Outcome bytes = probe.Send({0x5C, 0, 0, 0, 0, 0, 0, 0, 12}, sim::Direction::In, 12);
  EXPECT_EQ(Be32(bytes.data, 4), 2048u * 1024);
  const Outcome blocks = probe.Send({0x5C, 1, 0, 0, 0, 0, 0, 0, 12}, sim::Direction::In, 12);
  EXPECT_EQ(blocks.data[3], 1);
  EXPECT_EQ(Be32(blocks.data, 8), 1024u);
  EXPECT_TRUE(probe.Send({0x35}, sim::Direction::None, 0).Good());  // nothing left to write
  DriveProbe reader(ModelConfig("cdrom"));
  EXPECT_EQ(reader.Send({0x5C, 0, 0, 0, 0, 0, 0, 0, 12}, sim::Direction::In, 12).Sense(),
            (Sense{5, 0x20, 0}));
  EXPECT_EQ(reader.Send({0x35}, sim::Direction::None, 0).Sense(), (Sense{5, 0x20, 0}));
}

}  // namespace
}  // namespace zelta::testing
