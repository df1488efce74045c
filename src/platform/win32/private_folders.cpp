// Windows keeps who may change a folder in its access lists, which the installer and the system
// set; the program only makes the folders it needs.

#include "platform/private_folders.h"

#include <filesystem>
#include <system_error>

namespace zelta {

bool RunningAsRoot() {
  return false;
}

bool WayIsTrusted(const std::string& /*path*/, std::string* /*why*/) {
  return true;
}

bool MakePrivateFolder(const std::string& folder, std::string* why) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (std::filesystem::is_directory(folder, error)) return true;
  if (why != nullptr) *why = folder + ": " + (error ? error.message() : "not a folder");
  return false;
}

}  // namespace zelta
