/*
 * Turns a drive table entry into a JSON object and prints JSON values as indented text. Text from
 * the drive is bounded by its array size here, and bytes that are not UTF-8 are handled only when
 * the value is dumped.
 */
#include "cli/drive_json.h"

#include <cstring>
#include <string_view>

#include "app/startup.h"
#include "cli/console.h"
#include "drive/atapi_device.h"

namespace zelta::cli {

namespace {

// The table's fields are filled from drive answers; never trust a terminating zero.
template <std::size_t N>
std::string Field(const char (&text)[N]) {
  // A field filled to its last byte has no terminator; strnlen then stops at N.
  return std::string(text, strnlen(text, N));
}

}  // namespace

nlohmann::ordered_json DriveJson(int index, const DriveInfo& info) {
  const char* className = AtapiDevice::DriveClassName(info.driveClass);
  const std::string identification = Field(info.identification);
  return {
      {"index", index},
      {"adapter", info.adapter},
      {"path", info.path},
      {"target", info.target},
      {"lun", info.lun},
      {"root", Field(info.rootPath)},
      {"vendor", Field(info.vendorId)},
      {"product", Field(info.productId)},
      {"revision", Field(info.productRevision)},
      {"identification", identification},
      {"class", className != nullptr ? className : ""},
      {"viaAspi", info.viaAspi != 0},
      {"supported", IsSupportedIdentification(identification.c_str())},
  };
}

std::string JsonText(const nlohmann::ordered_json& value) {
  // With the replace handler, invalid UTF-8 from a drive becomes U+FFFD; the default handler would
  // throw.
  return value.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

void PrintJson(std::FILE* stream, const nlohmann::ordered_json& value) {
  WriteLine(stream, JsonText(value));
}

}  // namespace zelta::cli
