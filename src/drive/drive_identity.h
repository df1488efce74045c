#pragma once
// Which drive a result belongs to: vendor, product, revision and, when the drive reports one, its
// serial number. Read with standard read-only commands only, and never guessed: a serial the drive
// does not report stays absent.

#include <cstddef>
#include <cstdint>
#include <string>

namespace zelta {

class AtapiDevice;

enum class SerialSource { None, UnitSerialPage, SerialFeature };

struct DriveIdentity {
  bool inquiryRead = false;  // the standard INQUIRY data arrived
  std::string vendor;        // without the padding spaces
  std::string product;
  std::string revision;
  SerialSource serialSource = SerialSource::None;
  std::string serial;  // empty exactly when serialSource is None

  bool HasSerial() const { return serialSource != SerialSource::None; }
};

// The readers take the bytes a command returned and their count; nothing past it is read.
// Standard INQUIRY data: vendor (8..15), product (16..31), revision (32..35), trimmed.
bool ParseStandardInquiry(const std::uint8_t* data, std::size_t length, DriveIdentity* identity);
// The supported-pages page (VPD 0x00): whether it names the unit serial number page (0x80).
bool ListsUnitSerialPage(const std::uint8_t* data, std::size_t length);
// The unit serial number page (VPD 0x80), or the GET CONFIGURATION answer for the logical unit
// serial number feature (0x0108): the serial without its padding; false when there is none.
bool ParseUnitSerialPage(const std::uint8_t* data, std::size_t length, std::string* serial);
bool ParseSerialFeature(const std::uint8_t* data, std::size_t length, std::string* serial);

// Reads the identity of the current drive: standard INQUIRY, then the supported VPD pages and the
// unit serial number page when it is listed, else the serial number feature.
DriveIdentity ReadDriveIdentity(AtapiDevice& device);

const char* SerialSourceName(SerialSource source);

}  // namespace zelta
