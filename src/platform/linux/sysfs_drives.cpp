/*
 * Reads sysfs to list the optical drives, to take a SCSI address out of a device link and to tell
 * which bus a drive sits on. The three functions keep no state and read whatever root folder they
 * are given. Failures come back as an empty list, no value or BusTypeUnknown rather than as
 * exceptions from the file-system calls, which all get an error code to fill.
 */
#include "platform/linux/sysfs_drives.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <limits>
#include <system_error>
#include <utility>

#include "platform/records.h"

namespace zelta::linux_os {

namespace {

// The number of "srN"; none for any other name.
std::optional<std::uint32_t> OpticalNumber(const std::string& name) {
  // Digits must fill the rest of the name: "sr12" gives 12, while "sr", "sr1a" and a number too
  // large for 32 bits give none.
  if (name.size() < 3 || name.compare(0, 2, "sr") != 0) return std::nullopt;
  std::uint32_t number = 0;
  const char* first = name.data() + 2;
  const char* last = name.data() + name.size();
  const auto [end, error] = std::from_chars(first, last, number);
  if (error != std::errc() || end != last) return std::nullopt;
  return number;
}

// Takes the whole text or fails. On "12x" it returns false though *value already holds 12, so a
// caller must not use the value after a failure.
template <typename T>
bool ParseNumber(std::string_view text, T* value) {
  if (text.empty()) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *value);
  return error == std::errc() && end == text.data() + text.size();
}

}  // namespace

std::vector<std::string> ListOpticalDevices(const std::string& sysfsRoot) {
  std::vector<std::pair<std::uint32_t, std::string>> found;
  std::error_code error;
  std::filesystem::directory_iterator it(std::filesystem::path(sysfsRoot) / "class" / "block",
                                         error);
  // A folder that cannot be opened sets error before the first round; an error on the way ends the
  // walk and keeps the names found so far.
  for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    std::string name = it->path().filename().string();
    if (const auto number = OpticalNumber(name)) found.emplace_back(*number, std::move(name));
  }
  // Sorting the pairs compares numbers first, so "sr2" comes before "sr10", which sorting by name
  // would reverse.
  std::sort(found.begin(), found.end());
  std::vector<std::string> names;
  names.reserve(found.size());
  for (auto& entry : found) names.push_back(std::move(entry.second));
  return names;
}

std::optional<ScsiAddress> ParseAddressLink(const std::string& linkTarget) {
  std::string_view text(linkTarget);
  while (!text.empty() && text.back() == '/') text.remove_suffix(1);
  const std::size_t slash = text.rfind('/');
  if (slash != std::string_view::npos) text.remove_prefix(slash + 1);

  std::string_view parts[4];
  for (int i = 0; i < 4; ++i) {
    const std::size_t colon = text.find(':');
    // The first three parts must be followed by a colon and the fourth must not: "1:0:0" fails at
    // the third part, "1:0:0:0:0" at the fourth.
    if ((i < 3) != (colon != std::string_view::npos)) return std::nullopt;
    parts[i] = text.substr(0, colon);
    text = i < 3 ? text.substr(colon + 1) : std::string_view();
  }
  ScsiAddress address;
  if (!ParseNumber(parts[0], &address.host) || !ParseNumber(parts[1], &address.channel) ||
      !ParseNumber(parts[2], &address.target) || !ParseNumber(parts[3], &address.lun)) {
    return std::nullopt;
  }
  return address;
}

std::uint32_t StorageBusOf(const std::string& sysfsRoot, const std::string& name) {
  namespace fs = std::filesystem;
  std::error_code error;
  // The walk below compares whole paths, so the root needs its links resolved just as the device
  // path does.
  const fs::path root = fs::canonical(sysfsRoot, error);
  if (error) return BusTypeUnknown;
  fs::path at = fs::canonical(fs::path(sysfsRoot) / "class" / "block" / name / "device", error);
  if (error) return BusTypeUnknown;
  // From the SCSI device up to sysfs' root: the first device that belongs to a bus other than
  // SCSI's, or a libata port, tells the bus; a SCSI host on nothing else is a SCSI bus.
  for (; at != root && at.has_relative_path() && at != at.parent_path(); at = at.parent_path()) {
    // A folder without this link gives an empty bus name and the climb goes on, as it does past
    // the SCSI levels.
    const fs::path subsystem = fs::read_symlink(at / "subsystem", error);
    const std::string bus = error ? std::string() : subsystem.filename().string();
    if (bus == "usb") return BusTypeUsb;
    if (bus == "firewire" || bus == "ieee1394") return BusType1394;
    const std::string part = at.filename().string();
    // A name such as "ata1" matches; "ata" alone or "ata_port" does not.
    if (part.size() > 3 && part.compare(0, 3, "ata") == 0 &&
        std::all_of(part.begin() + 3, part.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      return BusTypeAtapi;
    }
  }
  return BusTypeScsi;
}

}  // namespace zelta::linux_os
