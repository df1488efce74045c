// Which drive a result belongs to: the readers of INQUIRY pages and the serial number feature, and
// the commands the identity read sends to drives that report a serial one way, the other, or not.

#include "drive/drive_identity.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "drive/atapi_device.h"
#include "platform/platform.h"
#include "platform/sim/scenario.h"
#include "platform/sim/sim_pc.h"

namespace zelta::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Takes the head by value so the case tables can pass a brace list, and appends by the string's
// own length, which keeps zero bytes inside the text.
Bytes WithText(Bytes head, const std::string& text) {
  head.insert(head.end(), text.begin(), text.end());
  return head;
}

TEST(DriveIdentityReaders, SerialFromPageOrFeatureWithinWhatArrived) {
  // One row of the table; the feature flag picks which of the two readers gets the bytes, so both
  // are held to the same rules about lengths and padding.
  struct Case {
    const char* what;
    bool feature;  // GET CONFIGURATION answer, else unit serial number page
    Bytes data;
    const char* serial;  // null: none
  };
  // Two lengths compete in these rows: what the header claims and what arrived, and the shorter
  // one wins. In "feature beyond the data length" the header says 0x0A, which counts the 10 bytes
  // after the 4-byte length field, so the answer ends at byte 14. The serial starts at byte 12,
  // which leaves two characters, "K4", although the descriptor claims 8. Blanks and zero bytes
  // around the text are dropped, and a page of nothing but blanks counts as no serial at all.
  const Case cases[] = {
      {"page", false, WithText({0x05, 0x80, 0x00, 0x08}, "  SN0042"), "SN0042"},
      {"page padded with zero bytes", false,
       WithText({0x05, 0x80, 0x00, 0x06}, std::string("AB\0\0  ", 6)), "AB"},
      {"page claims more than arrived", false, WithText({0x05, 0x80, 0x00, 0xF0}, "XYZ"), "XYZ"},
      {"page holds more than it claims", false, WithText({0x05, 0x80, 0x00, 0x02}, "XYZ"), "XY"},
      {"another page", false, WithText({0x05, 0x83, 0x00, 0x04}, "ABCD"), nullptr},
      {"blank page", false, WithText({0x05, 0x80, 0x00, 0x04}, "    "), nullptr},
      {"header cut short", false, {0x05, 0x80, 0x00}, nullptr},
      {"feature", true, WithText({0, 0, 0, 0x10, 0, 0, 0, 0, 0x01, 0x08, 0x03, 0x08}, "K44R0100"),
       "K44R0100"},
      {"feature beyond the data length", true,
       WithText({0, 0, 0, 0x0A, 0, 0, 0, 0, 0x01, 0x08, 0x03, 0x08}, "K44R0100"), "K4"},
      {"feature claims more than arrived", true,
       WithText({0, 0, 0, 0x40, 0, 0, 0, 0, 0x01, 0x08, 0x03, 0xFC}, "K4"), "K4"},
      {"another feature first", true,
       WithText({0, 0, 0, 0x10, 0, 0, 0, 0, 0x01, 0x05, 0x03, 0x04}, "ABCD"), nullptr},
      {"header only", true, {0, 0, 0, 0x04, 0, 0, 0, 0}, nullptr},
  };
  for (const Case& c : cases) {
    // On the heap and exactly as long as the answer, so that a read past it is caught.
    auto bytes = std::make_unique<std::uint8_t[]>(c.data.size());
    std::copy(c.data.begin(), c.data.end(), bytes.get());
    std::string serial;
    // The size passed is the number of bytes that arrived; the claimed length is left for the
    // reader to find inside the data.
    const bool found = c.feature ? ParseSerialFeature(bytes.get(), c.data.size(), &serial)
                                 : ParseUnitSerialPage(bytes.get(), c.data.size(), &serial);
    EXPECT_EQ(found, c.serial != nullptr) << c.what;
    if (c.serial != nullptr) {
      EXPECT_EQ(serial, c.serial) << c.what;
    }
  }
}

TEST(DriveIdentityReaders, DiscoveryFieldsTrimmedAndBoundedByTheirTable) {
  DriveInfo info;
  std::memcpy(info.identification, "KALDOR  CD-RW  KD4411R  ", 24);
  std::memcpy(info.vendorId, "KALDOR  ", 8);
  std::memcpy(info.productId, "CD-RW  KD4411R  ", 16);
  // A field filled to its last byte (a drive's answer) ends at the table's bound.
  std::memset(info.productRevision, 'R', sizeof info.productRevision);
  DriveIdentity identity = IdentityFromDiscovery(info);
  EXPECT_TRUE(identity.inquiryRead);
  EXPECT_EQ(identity.vendor, "KALDOR");
  EXPECT_EQ(identity.product, "CD-RW  KD4411R");
  EXPECT_EQ(identity.revision, "RRRRR");
  EXPECT_EQ(identity.serialSource, SerialSource::None);

  // A drive that never answered its INQUIRY.
  identity = IdentityFromDiscovery(DriveInfo{});
  EXPECT_FALSE(identity.inquiryRead);
  EXPECT_EQ(identity.vendor, "");
}

// One drive of a scenario, selected, on the virtual clock; the commands of the identity read.
struct ReadCase {
  const char* drive;   // the drive's JSON
  const char* serial;  // expected, null for none
  SerialSource source;
  // The order matters as well as the content, since the list is compared whole with the log.
  std::vector<std::vector<std::uint8_t>> commands;  // bytes 0..3 of each CDB sent
};

// Discovery read the standard data: only the serial's page, and the feature when the page has none.
TEST(DriveIdentityRead, AsksThePageThenTheFeatureAndNeverInventsASerial) {
  const std::vector<std::uint8_t> serialPage = {0x12, 0x01, 0x80, 0x00};
  const std::vector<std::uint8_t> feature = {0x46, 0x02, 0x01, 0x08};
  const ReadCase cases[] = {
      {R"({"letter": "E", "model": "kd4411r", "serial": "KB-1234"})",
       "KB-1234",
       SerialSource::UnitSerialPage,
       {serialPage}},
      {R"({"letter": "E", "model": "kd4411r"})",
       "K44R00000000",
       SerialSource::UnitSerialPage,
       {serialPage}},
      {R"({"letter": "E", "model": "kd4411r", "serial": null})",
       nullptr,
       SerialSource::None,
       {serialPage, feature}},
      {R"({"letter": "E", "model": "dvdrom"})", nullptr, SerialSource::None, {serialPage, feature}},
      {R"({"letter": "E", "model": "cdrom", "serial": "OCD77",
           "faults": [{"opcode": "0x12", "occurrence": 2, "action": "sense", "sense": [5, 36, 0]}]})",
       "OCD77",
       SerialSource::SerialFeature,
       {serialPage, feature}},
  };
  for (const ReadCase& c : cases) {
    std::string error;
    auto pc = sim::ParseScenario(std::string(R"({"drives": [)") + c.drive + "]}", &error,
                                 {sim::ClockMode::Virtual});
    ASSERT_NE(pc, nullptr) << error;
    ScopedPlatform use(*pc);
    AtapiDevice device(nullptr);
    ASSERT_TRUE(device.SelectDrive(0));
    pc->ClearCommandLog();
    const DriveIdentity identity = ReadDriveIdentity(device, *device.GetDriveInfo(0));
    EXPECT_TRUE(identity.inquiryRead) << c.drive;
    EXPECT_EQ(identity.serialSource, c.source) << c.drive;
    EXPECT_EQ(identity.serial, c.serial == nullptr ? "" : c.serial) << c.drive;
    std::vector<std::vector<std::uint8_t>> sent;
    for (const sim::CommandLogEntry& entry : pc->CommandLog()) {
      sent.push_back({entry.cdb[0], entry.cdb[1], entry.cdb[2], entry.cdb[3]});
    }
    EXPECT_EQ(sent, c.commands) << c.drive;
  }
}

}  // namespace
}  // namespace zelta::testing
