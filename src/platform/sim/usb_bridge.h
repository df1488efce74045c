#pragma once
// A USB bridge between the host and an ATAPI drive: the adapter of a USB enclosure, or a
// USB-to-IDE/SATA cable, speaking USB mass storage (Bulk-Only Transport) on one side and ATAPI on
// the other. Bridges differ in what they pass on: some refuse the drive maker's own commands, and
// each ends a command the drive never answers in its own way.

#include <cstdint>
#include <optional>

#include "platform/sim/firmware_fault.h"

namespace zelta::sim {

// What the bridge does with a vendor-specific command (operation codes 0xC0 and up).
enum class VendorCommands : std::uint8_t {
  Pass,    // passes it to the drive like any other
  Refuse,  // fails it itself, taking any data the host sends: sense 05/20/00
  Stall,   // fails it itself, stalling the data phase first: sense 05/20/00
};

// What the bridge does while the drive leaves a command unanswered.
enum class HangHandling : std::uint8_t {
  Wait,   // waits, as the drive does, until the host gives up and resets it
  Stall,  // after hangSeconds of its own stalls the bulk-in pipe until the host resets it
};

// The interface subclass the bridge reports: the SCSI transparent command set, or ATAPI packets
// (SFF-8020i), for which the host pads every command block to 12 bytes.
inline constexpr std::uint8_t kSubclassAtapi = 0x02;
inline constexpr std::uint8_t kSubclassScsi = 0x06;

struct UsbBridge {
  VendorCommands vendorCommands = VendorCommands::Pass;
  HangHandling hang = HangHandling::Wait;
  double hangSeconds = 5.0;
  std::uint8_t subclass = kSubclassScsi;
  // The drive is unplugged when this command arrives (its opcode, sub-command and occurrence
  // count as a fault's do); the command is never answered.
  std::optional<Fault> unplugAt;

  // Whether the bridge fails this command itself instead of passing it on.
  bool Refuses(std::uint8_t opcode) const {
    return opcode >= 0xC0 && vendorCommands != VendorCommands::Pass;
  }
};

}  // namespace zelta::sim
