/*
 * Builds the descriptors as byte vectors, each opening with its length and type, with 16-bit
 * fields added through Put16. UsbStorageDevice::Descriptor chooses the builder, and Control cuts
 * the result to the length the host asked for, so the builders return everything. Lengths are
 * written by hand and must change together with the bytes.
 */
#include "usb_descriptors.h"

namespace zelta::kernel_drive {

namespace {

constexpr std::uint8_t kTypeDevice = 1;
constexpr std::uint8_t kTypeConfiguration = 2;
constexpr std::uint8_t kTypeString = 3;
constexpr std::uint8_t kTypeInterface = 4;
constexpr std::uint8_t kTypeEndpoint = 5;
constexpr std::uint8_t kTypeQualifier = 6;
constexpr std::uint8_t kTypeOtherSpeed = 7;
constexpr std::uint16_t kUsEnglish = 0x0409;

// USB sends the low byte first: 512 (0x0200) becomes 00 02.
void Put16(std::vector<std::uint8_t>& d, std::uint16_t value) {
  d.push_back(static_cast<std::uint8_t>(value));
  d.push_back(static_cast<std::uint8_t>(value >> 8));
}

}  // namespace

std::vector<std::uint8_t> DeviceDescriptor(const UsbIdentity& identity) {
  std::vector<std::uint8_t> d = {18, kTypeDevice};
  Put16(d, 0x0200);
  d.insert(d.end(), {0, 0, 0, 64});  // class in the interface; 64-byte control packets
  Put16(d, identity.vendorId);
  Put16(d, identity.productId);
  Put16(d, identity.release);
  // These string indexes must match the order in which StringDescriptor picks its texts.
  d.insert(d.end(), {1, 2, 3, 1});  // manufacturer, product, serial; one configuration
  return d;
}

std::vector<std::uint8_t> ConfigurationDescriptor(const UsbIdentity& identity, bool highSpeed,
                                                  bool otherSpeed) {
  const std::uint16_t packet = highSpeed ? kHighSpeedPacket : kFullSpeedPacket;
  std::vector<std::uint8_t> d = {9, otherSpeed ? kTypeOtherSpeed : kTypeConfiguration};
  // The total of 32 covers all four descriptors; a host may read just the first 9 bytes to learn
  // how much to ask for.
  Put16(d, 9 + 9 + 7 + 7);
  // One interface, configuration 1, no string; self-powered (an enclosure has its own supply),
  // 2 mA from the bus.
  d.insert(d.end(), {1, kConfigurationValue, 0, 0xC0, 1});
  // Interface 0, no alternate settings, two endpoints, mass storage, Bulk-Only (0x50).
  d.insert(d.end(), {9, kTypeInterface, 0, 0, 2, 0x08, identity.subclass, 0x50, 0});
  // Bit 7 marks the IN direction, giving address 0x82; the 0x02 after it means bulk.
  d.insert(d.end(), {7, kTypeEndpoint, 0x80 | kBulkInEndpoint, 0x02});
  Put16(d, packet);
  d.push_back(0);
  d.insert(d.end(), {7, kTypeEndpoint, kBulkOutEndpoint, 0x02});
  Put16(d, packet);
  d.push_back(0);
  return d;
}

std::vector<std::uint8_t> QualifierDescriptor(const UsbIdentity& /*identity*/) {
  std::vector<std::uint8_t> d = {10, kTypeQualifier};
  Put16(d, 0x0200);
  d.insert(d.end(), {0, 0, 0, 64, 1, 0});
  return d;
}

std::optional<std::vector<std::uint8_t>> StringDescriptor(const UsbIdentity& identity,
                                                          std::uint8_t index,
                                                          std::uint16_t language) {
  // Answered whatever the language, since the host learns the language code from this reply.
  if (index == 0) {
    std::vector<std::uint8_t> d = {4, kTypeString};
    Put16(d, kUsEnglish);
    return d;
  }
  // Control turns this nullopt into a stall.
  if (language != kUsEnglish || index > 3) return std::nullopt;
  const std::string& text = index == 1   ? identity.manufacturer
                            : index == 2 ? identity.product
                                         : identity.serial;
  // UTF-16LE of ASCII text, at most 126 characters in the one-byte length.
  const std::size_t n = std::min<std::size_t>(text.size(), 126);
  // With 126 characters the length is 254; 127 would give 256, which wraps to 0 in one byte.
  std::vector<std::uint8_t> d = {static_cast<std::uint8_t>(2 + 2 * n), kTypeString};
  // The cast keeps a negative char from sign-extending into the high byte.
  for (std::size_t i = 0; i < n; ++i) Put16(d, static_cast<std::uint8_t>(text[i]));
  return d;
}

}  // namespace zelta::kernel_drive
