#pragma once
// Which drive a result belongs to: vendor, product, revision and, when the drive reports one, its
// serial number. Read with standard read-only commands only, and never guessed: a serial the drive
// does not report stays absent.

#include <cstddef>
#include <cstdint>
#include <string>

#include "drive/drive_types.h"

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
// The unit serial number page (VPD 0x80), or the GET CONFIGURATION answer for the logical unit
// serial number feature (0x0108): the serial without its padding; false when there is none.
bool ParseUnitSerialPage(const std::uint8_t* data, std::size_t length, std::string* serial);
bool ParseSerialFeature(const std::uint8_t* data, std::size_t length, std::string* serial);

// What discovery's standard INQUIRY already told of a drive: vendor, product and revision, no
// serial number yet. Nothing is sent.
DriveIdentity IdentityFromDiscovery(const DriveInfo& info);
// Adds the current drive's serial number when it reports one: the unit serial number page (VPD
// 0x80), else the serial number feature (0x0108). One command, two when the page has none.
void ReadDriveSerial(AtapiDevice& device, DriveIdentity* identity);
// The drive's identity: discovery's, with the serial number read from the current drive.
DriveIdentity ReadDriveIdentity(AtapiDevice& device, const DriveInfo& info);

const char* SerialSourceName(SerialSource source);

}  // namespace zelta
