// The host between the kernel's SCSI layer and the ATAPI firmware: 6-byte mode commands through
// their 10-byte forms, and the SCSI version of INQUIRY as libata reports it.

#include "atapi_host.h"

#include <gtest/gtest.h>

#include "sim/drive_probe.h"

namespace zelta::testing {
namespace {

using Sense = std::array<int, 3>;

class AtapiHostTest : public ::testing::Test {
 protected:
  // A command from the SCSI side, through the host to the probe's firmware.
  Outcome Scsi(std::initializer_list<std::uint8_t> cdb, sim::Direction direction,
               std::uint32_t length, const std::vector<std::uint8_t>& out = {}) {
    std::vector<std::uint8_t> buffer(length + 16, 0xA5);
    std::copy(out.begin(), out.end(), buffer.begin());
    sim::DriveRequest request;
    std::copy(cdb.begin(), cdb.end(), request.cdb.begin());
    request.cdbLength = static_cast<std::uint8_t>(cdb.size());
    request.direction = direction;
    request.data = direction == sim::Direction::None ? nullptr : buffer.data();
    request.length = direction == sim::Direction::None ? 0 : length;
    const kernel_drive::DeviceCommand device = [this](sim::DriveRequest& asSent) {
      sent.push_back(asSent.cdb[0]);
      asSent.now = probe.now;
      return probe.Drive().Execute(asSent);
    };
    Outcome outcome;
    outcome.answer = kernel_drive::SendAsAtapiHost(device, request);
    outcome.guardIntact = std::all_of(buffer.begin() + length, buffer.end(),
                                      [](std::uint8_t b) { return b == 0xA5; });
    if (direction == sim::Direction::In) {
      outcome.data.assign(buffer.begin(),
                          buffer.begin() + std::min(outcome.answer.transferred, length));
    }
    return outcome;
  }

  static sim::FirmwareConfig Ready() {
    sim::FirmwareConfig config = ModelConfig("kd4411r");
    config.powerOnSeconds = 0;
    return config;
  }

  DriveProbe probe{Ready()};
  std::vector<std::uint8_t> sent;  // the opcodes the firmware received
};

TEST_F(AtapiHostTest, ModeSenseSixIsAnsweredThroughTheTenByteForm) {
  const Outcome ten = probe.ModeSense(0x2A, 255);
  ASSERT_TRUE(ten.Good());
  const Outcome six = Scsi({0x1A, 0, 0x2A, 0, 255, 0}, sim::Direction::In, 255);
  ASSERT_TRUE(six.Good());
  EXPECT_EQ(sent, (std::vector<std::uint8_t>{0x5A}));  // the firmware saw no 6-byte command
  // The 4-byte header (length, medium type, device parameter, no block descriptors), then the
  // same page.
  ASSERT_EQ(six.data.size(), ten.data.size() - 4);
  EXPECT_EQ(six.data[0], six.data.size() - 1);
  EXPECT_EQ(six.data[3], 0);
  EXPECT_EQ((std::vector<std::uint8_t>(six.data.begin() + 4, six.data.end())),
            (std::vector<std::uint8_t>(ten.data.begin() + 8, ten.data.end())));

  // What sr asks for first: 128 bytes of page 0x2A. A short allocation gets the start of the same
  // answer, its length still the whole one's.
  EXPECT_EQ(Scsi({0x1A, 0, 0x2A, 0, 128, 0}, sim::Direction::In, 128).data, six.data);
  const Outcome cut = Scsi({0x1A, 0x08, 0x2A, 0, 2, 0}, sim::Direction::In, 2);
  ASSERT_EQ(cut.data.size(), 2u);
  EXPECT_EQ(cut.data[0], six.data[0]);
  EXPECT_TRUE(cut.guardIntact);

  // The firmware's refusals pass unchanged, without data.
  const Outcome saved = Scsi({0x1A, 0, 0xEA, 0, 255, 0}, sim::Direction::In, 255);
  EXPECT_EQ(saved.Sense(), (Sense{5, 0x39, 0}));
  EXPECT_TRUE(saved.data.empty());
  // All pages in one answer fit the one-byte length.
  const Outcome all = Scsi({0x1A, 0, 0x3F, 0, 255, 0}, sim::Direction::In, 255);
  ASSERT_TRUE(all.Good());
  EXPECT_EQ(all.data[0], all.data.size() - 1);
}

TEST_F(AtapiHostTest, ModeSelectSixIsCarriedOutAsTheTenByteForm) {
  std::vector<std::uint8_t> page = probe.ModeSense(0x05, 255).data;
  page.erase(page.begin(), page.begin() + 8);
  page[0] &= 0x3F;
  page[2] = static_cast<std::uint8_t>((page[2] & 0xF0) | 0x02);  // session at once
  std::vector<std::uint8_t> list{0, 0, 0, 0};
  list.insert(list.end(), page.begin(), page.end());
  const auto length = static_cast<std::uint8_t>(list.size());
  ASSERT_TRUE(Scsi({0x15, 0x10, 0, 0, length, 0}, sim::Direction::Out, length, list).Good());
  EXPECT_EQ(sent, (std::vector<std::uint8_t>{0x55}));
  EXPECT_EQ(probe.ModeSense(0x05, 255).data[10] & 0x0F, 2);

  list[6] = static_cast<std::uint8_t>((list[6] & 0xF0) | 0x03);  // raw: refused by the firmware
  EXPECT_EQ(Scsi({0x15, 0x10, 0, 0, length, 0}, sim::Direction::Out, length, list).Sense(),
            (Sense{5, 0x26, 0}));
  EXPECT_EQ(Scsi({0x15, 0x10, 0, 0, 2, 0}, sim::Direction::Out, 2, {0, 0}).Sense(),
            (Sense{5, 0x1A, 0}));
  EXPECT_TRUE(Scsi({0x15, 0x10, 0, 0, 0, 0}, sim::Direction::None, 0).Good());
}

TEST_F(AtapiHostTest, InquiryReportsTheVersionLibataReports) {
  const Outcome standard = Scsi({0x12, 0, 0, 0, 96, 0}, sim::Direction::In, 96);
  ASSERT_TRUE(standard.Good());
  EXPECT_EQ(standard.data[2], 0x05);  // SPC-3 where the ATAPI drive said 0
  EXPECT_EQ(standard.data[3], 0x32);
  const Outcome direct = probe.Inquiry();
  EXPECT_EQ(direct.data[2], 0x00);  // the firmware itself is unchanged
  EXPECT_EQ((std::vector<std::uint8_t>(standard.data.begin() + 4, standard.data.end())),
            (std::vector<std::uint8_t>(direct.data.begin() + 4, direct.data.end())));

  // Vital product data and other commands pass as they are.
  EXPECT_EQ(Scsi({0x12, 1, 0x00, 0, 96, 0}, sim::Direction::In, 96).Sense(), (Sense{5, 0x24, 0}));
  EXPECT_TRUE(Scsi({0x00, 0, 0, 0, 0, 0}, sim::Direction::None, 0).Good());
  const Outcome result = Scsi({0xE6, 0x03}, sim::Direction::In, 12);
  EXPECT_EQ(result.Sense(), (Sense{5, 0x2C, 0}));
}

}  // namespace
}  // namespace zelta::testing
