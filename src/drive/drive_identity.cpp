/*
 * Builds a drive's identity from the texts found at discovery and a serial number asked of the
 * drive itself. The first part sends no command; the serial takes up to two, the unit serial page
 * and then the serial feature if the page gives no text. Both parsers limit the lengths the drive
 * states to the bytes that arrived, and succeed only when some text is left after trimming. Both
 * answers are read through the same buffer pointer, so each is parsed before the next command is
 * sent.
 */
#include "drive/drive_identity.h"

#include <algorithm>
#include <cstring>

#include "drive/atapi_device.h"

namespace zelta {

namespace {

// The highest value one byte can hold; after the 4-byte header it leaves up to 251 bytes of
// serial.
constexpr std::uint8_t kVpdLength = 255;
constexpr std::uint8_t kUnitSerialPage = 0x80;
constexpr std::uint16_t kSerialFeature = 0x0108;
// Header, descriptor header and the longest serial a one-byte additional length can carry.
constexpr std::uint32_t kSerialFeatureLength = 8 + 4 + 252;
constexpr std::size_t kVpdHeader = 4;
constexpr std::size_t kFeatureHeader = 8;
constexpr std::size_t kDescriptorHeader = 4;

// High byte first: 01 08 gives 0x0108. The caller must have checked that at + 1 is within the
// data.
std::uint32_t Be16(const std::uint8_t* data, std::size_t at) {
  return static_cast<std::uint32_t>(data[at]) << 8 | data[at + 1];
}

// Drives pad with spaces, some with zero bytes; neither belongs to the text.
std::string Trimmed(const std::uint8_t* data, std::size_t length) {
  // Only the ends are cut, so spaces inside a serial stay. Input that is all blank, or of length
  // 0, ends with begin equal to end and gives an empty string.
  std::size_t begin = 0;
  std::size_t end = length;
  const auto blank = [](std::uint8_t c) { return c == ' ' || c == '\0'; };
  while (begin < end && blank(data[begin])) ++begin;
  while (end > begin && blank(data[end - 1])) --end;
  return std::string(reinterpret_cast<const char*>(data + begin), end - begin);
}

// The bytes a VPD page carries, bounded by what arrived and by its own length field.
bool VpdPayload(const std::uint8_t* data, std::size_t length, std::uint8_t page,
                const std::uint8_t** payload, std::size_t* payloadLength) {
  // The length is tested before data[1] is read, and keeps the subtraction below from wrapping. A
  // stated length of 20 with 12 bytes arrived gives a payload of 8.
  if (data == nullptr || length < kVpdHeader || data[1] != page) return false;
  *payload = data + kVpdHeader;
  *payloadLength = std::min<std::size_t>(Be16(data, 2), length - kVpdHeader);
  return true;
}

}  // namespace

bool ParseUnitSerialPage(const std::uint8_t* data, std::size_t length, std::string* serial) {
  const std::uint8_t* bytes = nullptr;
  std::size_t count = 0;
  if (serial == nullptr || !VpdPayload(data, length, kUnitSerialPage, &bytes, &count)) {
    return false;
  }
  *serial = Trimmed(bytes, count);
  // A page of blanks counts as no serial, which lets ReadDriveSerial go on to the feature.
  return !serial->empty();
}

bool ParseSerialFeature(const std::uint8_t* data, std::size_t length, std::string* serial) {
  constexpr std::size_t kFirst = kFeatureHeader + kDescriptorHeader;
  if (data == nullptr || serial == nullptr || length < kFirst) return false;
  // The data length counts the bytes after itself; the descriptor must lie within both it and
  // what arrived.
  const std::uint64_t dataLength = static_cast<std::uint64_t>(data[0]) << 24 |
                                   static_cast<std::uint64_t>(data[1]) << 16 | Be16(data, 2);
  // The sum is made in 64 bits so that a huge stated length cannot wrap round to a small one. With
  // 264 bytes arrived and a data length of 28, 32 are available.
  const std::size_t available =
      static_cast<std::size_t>(std::min<std::uint64_t>(length, dataLength + 4));
  // Only the first descriptor is looked at. This test also keeps available - kFirst from going
  // below zero.
  if (available < kFirst || Be16(data, kFeatureHeader) != kSerialFeature) return false;
  // The descriptor's fourth byte states the serial's length: 16 stated with 20 available takes 16.
  const std::size_t count = std::min<std::size_t>(data[kFeatureHeader + 3], available - kFirst);
  *serial = Trimmed(data + kFirst, count);
  return !serial->empty();
}

DriveIdentity IdentityFromDiscovery(const DriveInfo& info) {
  DriveIdentity identity;
  const auto text = [](const char* field, std::size_t size) {
    // strnlen stops at the field's size, so a field filled to its last byte needs no terminator.
    return Trimmed(reinterpret_cast<const std::uint8_t*>(field), strnlen(field, size));
  };
  identity.vendor = text(info.vendorId, sizeof info.vendorId);
  identity.product = text(info.productId, sizeof info.productId);
  identity.revision = text(info.productRevision, sizeof info.productRevision);
  identity.inquiryRead = info.identification[0] != '\0';
  return identity;
}

void ReadDriveSerial(AtapiDevice& device, DriveIdentity* identity) {
  const std::uint8_t* answer = device.ReadBuffer();
  if (answer == nullptr || identity == nullptr) return;
  std::string serial;
  // A drive without the page refuses it; the feature is asked then.
  if (device.Inquiry(0, 1, kUnitSerialPage, kVpdLength, 0) &&
      ParseUnitSerialPage(answer, device.AnswerLength(), &serial)) {
    identity->serialSource = SerialSource::UnitSerialPage;
    identity->serial = serial;
    return;
  }
  // Also reached when the page was answered but held no usable serial. If this fails too, the
  // identity's serial and source stay as they were.
  if (device.GetConfiguration(2, kSerialFeature, kSerialFeatureLength, 0) &&
      ParseSerialFeature(answer, device.AnswerLength(), &serial)) {
    identity->serialSource = SerialSource::SerialFeature;
    identity->serial = serial;
  }
}

DriveIdentity ReadDriveIdentity(AtapiDevice& device, const DriveInfo& info) {
  // The device's current drive must be the one info describes; nothing here compares them.
  DriveIdentity identity = IdentityFromDiscovery(info);
  ReadDriveSerial(device, &identity);
  return identity;
}

const char* SerialSourceName(SerialSource source) {
  switch (source) {
    case SerialSource::UnitSerialPage:
      return "unit-serial-page";
    case SerialSource::SerialFeature:
      return "serial-feature";
    case SerialSource::None:
      break;
  }
  // Serves None and also any value outside the enumeration.
  return "none";
}

}  // namespace zelta
