/*
 * Decides once, at construction, whether the system is of the NT line, and reads and writes
 * registry values below SOFTWARE in HKEY_LOCAL_MACHINE. System calls go through Os(), and an
 * opened key is closed on each way out.
 */
#include "util/os_info.h"

#include <cstring>
#include <string>

#include "platform/platform.h"

namespace zelta {

namespace {
std::string SubKeyPath(const char* key) {
  return std::string("SOFTWARE\\") + key + "\\";
}
}  // namespace

OSInfo::OSInfo() {
  OSVERSIONINFOA info{};
  info.dwOSVersionInfoSize = sizeof(OSVERSIONINFOA);
  // A system that cannot even describe itself is a modern one: no 9x release lacked the call.
  isNT = !Os().GetVersionExA(&info) || info.dwPlatformId == VER_PLATFORM_WIN32_NT;
}

// Copies the value's bytes as stored, without asking for its type. The destination needs room for
// kRegistryBufferSize bytes, since no size is passed; on failure it is left untouched.
bool OSInfo::ReadRegistryString(const char* key, const char* valueName, char* destination) const {
  const std::string path = SubKeyPath(key);
  HKEY handle = nullptr;
  if (Os().RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_QUERY_VALUE, &handle) !=
      ERROR_SUCCESS) {
    return false;
  }
  std::uint8_t work[kRegistryBufferSize];
  std::uint32_t size = sizeof work;
  const std::int32_t status =
      Os().RegQueryValueExA(handle, valueName, nullptr, nullptr, work, &size);
  if (status != ERROR_SUCCESS || size > sizeof work) {
    Os().RegCloseKey(handle);
    return false;
  }
  if (size > 0) std::memcpy(destination, work, size);
  Os().RegCloseKey(handle);
  return true;
}

bool OSInfo::WriteRegistryString(const char* key, const char* valueName, const char* text) const {
  const std::string path = SubKeyPath(key);
  HKEY handle = nullptr;
  if (Os().RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_ALL_ACCESS, &handle) !=
      ERROR_SUCCESS) {
    // Creation is tried after any failed open, not just for a missing key.
    if (Os().RegCreateKeyA(HKEY_LOCAL_MACHINE, path.c_str(), &handle) != ERROR_SUCCESS) {
      return false;
    }
  }
  const auto length = static_cast<std::uint32_t>(std::strlen(text));
  const bool stored =
      Os().RegSetValueExA(handle, valueName, 0, REG_SZ, reinterpret_cast<const std::uint8_t*>(text),
                          length) == ERROR_SUCCESS;
  // Closed whether or not the value was stored; the result was saved first.
  Os().RegCloseKey(handle);
  return stored;
}

}  // namespace zelta
