#pragma once
// How a drive at the bench is named and told from another: its address, the start of its lines,
// and when a drive found again is the same one.

#include <cstdint>
#include <string>
#include <tuple>

#include "drive/drive_types.h"

namespace zelta {

// Where a drive sits: adapter, path, target and lun. A drive that stays plugged in keeps it, so
// the watch knows a drive by it without sending a command to a drive under test.
struct DriveAddress {
  std::int16_t adapter = 0;
  std::int16_t path = 0;
  std::int16_t target = 0;
  std::int16_t lun = 0;
  friend bool operator==(const DriveAddress&, const DriveAddress&) = default;
  friend bool operator<(const DriveAddress& a, const DriveAddress& b) {
    return std::tie(a.adapter, a.path, a.target, a.lun) <
           std::tie(b.adapter, b.path, b.target, b.lun);
  }
};

DriveAddress AddressOf(const DriveInfo& info);
// "1-0-1-0": names a drive's log file under the watch, where its index would under run --all.
std::string AddressText(const DriveInfo& info);
// "1-0-1-0 E:": the start of every line of a drive among several.
std::string DriveLabel(const DriveInfo& info);
// The same drive after the list was read again: the same place, letter and identification (another
// drive plugged in at the same place is not).
bool SameDrive(const DriveInfo& a, const DriveInfo& b);

}  // namespace zelta
