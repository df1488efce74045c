// What the drive tells about itself: INQUIRY data, its vital product data, and the feature list of
// GET CONFIGURATION.

#include "platform/sim/firmware_codes.h"
#include "platform/sim/firmware_drive.h"

namespace zelta::sim {

using namespace firmware;

namespace {

constexpr std::uint8_t kPeripheralCdDvd = 0x05;
constexpr std::uint8_t kSupportedVpdPages = 0x00;
constexpr std::uint8_t kUnitSerialVpdPage = 0x80;
constexpr std::uint16_t kSerialNumberFeature = 0x0108;

struct Feature {
  std::uint16_t code = 0;
  std::uint8_t version = 0;
  bool persistent = false;
  bool current = false;
  std::vector<std::uint8_t> data;
};

}  // namespace

FirmwareDrive::Reply FirmwareDrive::Inquiry(const DriveRequest& request) {
  if (!config_.model.answersInquiry) return Reply{DriveAnswer::TransportFailure(), {}, 0};
  const bool cmdDt = (request.cdb[1] & 0x02) != 0;
  const bool evpd = (request.cdb[1] & 0x01) != 0;
  const std::uint8_t page = request.cdb[2];
  const std::uint32_t allocation = Be16(request.cdb, 3);
  if (!cmdDt && !evpd && page == 0) {
    const auto data = InquiryData(config_.model);
    return Data({data.begin(), data.end()}, allocation);
  }
  // Vital product data: only a drive with a serial number has any, the supported-pages page and
  // the unit serial number page.
  const bool pages = !cmdDt && evpd && !config_.serial.empty() && config_.serialPage;
  if (pages && page == kSupportedVpdPages) {
    return Data(
        {kPeripheralCdDvd, kSupportedVpdPages, 0x00, 0x02, kSupportedVpdPages, kUnitSerialVpdPage},
        allocation);
  }
  if (pages && page == kUnitSerialVpdPage) {
    std::vector<std::uint8_t> data{kPeripheralCdDvd, kUnitSerialVpdPage, 0x00,
                                   static_cast<std::uint8_t>(config_.serial.size())};
    data.insert(data.end(), config_.serial.begin(), config_.serial.end());
    return Data(std::move(data), allocation);
  }
  return Check(kIllegalRequest, kAscInvalidFieldInCdb);
}

std::vector<std::uint8_t> FirmwareDrive::FeatureList(std::uint8_t requestType,
                                                     std::uint16_t start) const {
  const DriveModel& m = config_.model;
  const bool loaded = medium_ && !trayOpen_;
  const bool writer = (m.writeCaps & kWriteCdR) != 0;
  // The disc in the simulated drive is a pressed CD.
  const std::uint16_t currentProfile = loaded ? kProfileCdRom : 0;

  std::vector<Feature> features;
  Feature profiles{0x0000, 0, true, true, {}};
  for (std::uint16_t profile : m.profiles) {
    profiles.data.push_back(static_cast<std::uint8_t>(profile >> 8));
    profiles.data.push_back(static_cast<std::uint8_t>(profile));
    profiles.data.push_back(profile == currentProfile ? 0x01 : 0x00);
    profiles.data.push_back(0);
  }
  features.push_back(profiles);
  // Core: ATAPI, device busy events. Morphing: operational change events, polled only.
  features.push_back({0x0001, 1, true, true, {0, 0, 0, 2, 1, 0, 0, 0}});
  features.push_back({0x0002, 1, true, true, {0x02, 0, 0, 0}});
  features.push_back({0x0003, 0, true, true, {0x29, 0, 0, 0}});  // Removable Medium: tray, lock
  features.push_back({0x0010, 0, false, loaded, {0, 0, 0x08, 0, 0, 1, 0, 0}});  // Random Readable
  features.push_back({0x001D, 0, false, loaded, {}});                           // Multi-Read
  features.push_back({0x001E, 1, false, loaded, {0, 0, 0, 0}});  // CD Read: no C2, no CD-Text
  if ((m.readCaps & kReadDvdRom) != 0) features.push_back({0x001F, 0, false, false, {}});
  if (writer) {
    // CD Track at Once (BUF, test write, CD-RW; data block types 0 and 8 to 13) and CD Mastering
    // (session at once, not raw). Neither is current: a pressed CD cannot be written.
    features.push_back({0x002D, 2, false, false, {0x46, 0, 0x3F, 0x01}});
    features.push_back({0x002E, 0, false, false, {0x66, 0, 0x0F, 0xFF}});
  }
  if ((m.writeCaps & kWriteDvdR) != 0) {
    features.push_back({0x002F, 0, false, false, {0x44, 0, 0, 0}});  // DVD-R/-RW Write
  }
  features.push_back({0x0100, 0, true, true, {}});  // Power Management
  // CD External Audio Play: scan, separate mute and volume, 256 levels.
  features.push_back({0x0103, 0, false, loaded, {0x07, 0, 0x01, 0x00}});
  // Real Time Streaming: SET STREAMING and SET CD SPEED; a writer also has its write speeds in
  // GET PERFORMANCE and page 0x2A, and READ BUFFER CAPACITY in blocks.
  features.push_back(
      {0x0107, 0, false, true, {static_cast<std::uint8_t>(writer ? 0x1F : 0x09), 0, 0, 0}});
  if (!config_.serial.empty() && config_.serialFeature) {
    // Logical Unit Serial Number: the serial padded with spaces to a multiple of four bytes.
    Feature serial{kSerialNumberFeature, 0, true, true, {}};
    serial.data.assign(config_.serial.begin(), config_.serial.end());
    serial.data.resize((serial.data.size() + 3) / 4 * 4, ' ');
    features.push_back(serial);
  }
  if (m.selfTest) {
    Feature selfTest{kSelfTestFeature, 0, true, true, std::vector<std::uint8_t>(8, 0)};
    for (int item = 0; item < kSelfTestCount; ++item) {
      if (config_.offered[static_cast<std::size_t>(TestIndexOfItem(item))]) {
        selfTest.data[1 + static_cast<std::size_t>(item)] = 0x02;
      }
    }
    features.push_back(selfTest);
  }

  std::vector<std::uint8_t> answer(8, 0);
  Put16(answer, 6, currentProfile);
  for (const Feature& f : features) {
    const bool wanted = requestType == 2   ? f.code == start
                        : requestType == 1 ? f.code >= start && f.current
                                           : f.code >= start;
    if (!wanted) continue;
    answer.push_back(static_cast<std::uint8_t>(f.code >> 8));
    answer.push_back(static_cast<std::uint8_t>(f.code));
    answer.push_back(static_cast<std::uint8_t>((f.version << 2) | (f.persistent ? 0x02 : 0) |
                                               (f.current ? 0x01 : 0)));
    answer.push_back(static_cast<std::uint8_t>(f.data.size()));
    answer.insert(answer.end(), f.data.begin(), f.data.end());
  }
  Put32(answer, 0, static_cast<std::uint32_t>(answer.size() - 4));
  return answer;
}

FirmwareDrive::Reply FirmwareDrive::GetConfiguration(const DriveRequest& request) {
  const std::uint8_t requestType = request.cdb[1] & 0x03;
  if (requestType == 3) return Check(kIllegalRequest, kAscInvalidFieldInCdb);
  return Data(FeatureList(requestType, Be16(request.cdb, 2)), Be16(request.cdb, 7));
}

}  // namespace zelta::sim
