#pragma once
// The descriptors of a high-speed USB mass-storage device with one Bulk-Only interface: a bridge
// of an ATAPI drive, as USB enclosures and adapters of such drives present themselves.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zelta::kernel_drive {

inline constexpr std::uint8_t kBulkOutEndpoint = 1;  // address 0x01
inline constexpr std::uint8_t kBulkInEndpoint = 2;   // address 0x82
inline constexpr std::uint16_t kHighSpeedPacket = 512;
inline constexpr std::uint16_t kFullSpeedPacket = 64;
inline constexpr std::uint8_t kConfigurationValue = 1;

struct UsbIdentity {
  // pid.codes' test identifiers: no quirk of the kernel's lists applies to them.
  std::uint16_t vendorId = 0x1209;
  std::uint16_t productId = 0x0001;
  std::uint16_t release = 0x0120;
  std::string manufacturer = "ZELTA";
  std::string product = "USB 2.0 ATAPI bridge";
  std::string serial = "000000000001";  // Bulk-Only devices must have one: 12 or more hex digits
  std::uint8_t subclass = 0x06;
};

std::vector<std::uint8_t> DeviceDescriptor(const UsbIdentity& identity);
// The configuration with its interface and two bulk endpoints, at the speed given; the other
// speed's is the other-speed configuration a high-speed device also answers.
std::vector<std::uint8_t> ConfigurationDescriptor(const UsbIdentity& identity, bool highSpeed,
                                                  bool otherSpeed);
std::vector<std::uint8_t> QualifierDescriptor(const UsbIdentity& identity);
// String index 0 (the languages), 1 to 3 in US English; none for others.
std::optional<std::vector<std::uint8_t>> StringDescriptor(const UsbIdentity& identity,
                                                          std::uint8_t index,
                                                          std::uint16_t language);

}  // namespace zelta::kernel_drive
