/*
 * Builds a drive's names and comparisons from its DriveInfo alone, without sending the drive a
 * command.
 */
#include "app/bench/drive_label.h"

#include <cstring>

#include "util/printable.h"

namespace zelta {

DriveAddress AddressOf(const DriveInfo& info) {
  return {info.adapter, info.path, info.target, info.lun};
}

std::string AddressText(const DriveInfo& info) {
  return std::to_string(info.adapter) + "-" + std::to_string(info.path) + "-" +
         std::to_string(info.target) + "-" + std::to_string(info.lun);
}

std::string DriveLabel(const DriveInfo& info) {
  std::string label = AddressText(info);
  // Only the first character of the root path is used, so "E:\" adds " E:"; a drive without one is
  // labelled by its address alone.
  if (info.rootPath[0] != '\0') label += std::string(" ") + info.rootPath[0] + ":";
  return Printable(label);
}

bool SameDrive(const DriveInfo& a, const DriveInfo& b) {
  return AddressOf(a) == AddressOf(b) &&
         std::strncmp(a.rootPath, b.rootPath, sizeof a.rootPath) == 0 &&
         std::strncmp(a.identification, b.identification, sizeof a.identification) == 0;
}

}  // namespace zelta
