/*
 * Module helpers come in two kinds. Those built on GetModuleHandleA only look and leave the
 * loader's reference count alone; those built on LoadLibraryA take a reference and release it
 * before returning. Registry helpers open a key under HKEY_LOCAL_MACHINE for a single call and
 * report failure as false, except DeleteKeyTree, which reports nothing.
 */
#include "win32_test_support.h"

#include <chrono>
#include <thread>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace zelta::win32_testing {

void SetEnvironment(const char* name, const char* value) {
  ::SetEnvironmentVariableA(name, value);
}

std::string Environment(const char* name) {
  const DWORD size = ::GetEnvironmentVariableA(name, nullptr, 0);
  if (size == 0) return {};
  // The first call counts the terminating zero, the second does not: for "abc" size is 4 and
  // length 3, so the resize drops the zero. A value that grew in between gives a length not below
  // size, and the result is empty.
  std::string value(size, '\0');
  const DWORD length = ::GetEnvironmentVariableA(name, value.data(), size);
  value.resize(length < size ? length : 0);
  return value;
}

bool ModuleLoaded(const char* name) {
  return ::GetModuleHandleA(name) != nullptr;
}

bool BareNameLoads(const char* name) {
  ::HMODULE module = ::LoadLibraryA(name);
  if (module != nullptr) ::FreeLibrary(module);
  return module != nullptr;
}

bool WaitUntilUnloaded(const char* name, int milliseconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (ModuleLoaded(name)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

bool FixtureIsTheAspiModule() {
  ::HMODULE module = ::LoadLibraryA("WNASPI32");
  if (module == nullptr) return false;
  // Looked up before FreeLibrary, which may unmap the module.
  const bool fixture = ::GetProcAddress(module, fixture::kStatsExport) != nullptr;
  ::FreeLibrary(module);
  return fixture;
}

// Takes no reference, so the caller must keep the module loaded, here through an open session.
bool FixtureStats(fixture::Stats* stats) {
  ::HMODULE module = ::GetModuleHandleA("WNASPI32");
  if (module == nullptr) return false;
  auto read = reinterpret_cast<fixture::StatsFn>(
      reinterpret_cast<void (*)()>(::GetProcAddress(module, fixture::kStatsExport)));
  if (read == nullptr) return false;
  read(stats);
  return true;
}

bool SetRawValue(const std::string& subKey, const char* name, const RawValue& value) {
  ::HKEY key = nullptr;
  // Opens the key or creates it, so no earlier write is needed.
  if (::RegCreateKeyA(HKEY_LOCAL_MACHINE, subKey.c_str(), &key) != ERROR_SUCCESS) return false;
  const LONG status = ::RegSetValueExA(key, name, 0, value.type, value.bytes.data(),
                                       static_cast<DWORD>(value.bytes.size()));
  ::RegCloseKey(key);
  return status == ERROR_SUCCESS;
}

bool QueryRawValue(const std::string& subKey, const char* name, RawValue* value) {
  ::HKEY key = nullptr;
  if (::RegOpenKeyExA(HKEY_LOCAL_MACHINE, subKey.c_str(), 0, KEY_QUERY_VALUE, &key) !=
      ERROR_SUCCESS) {
    return false;
  }
  DWORD type = 0;
  DWORD size = 0;
  LONG status = ::RegQueryValueExA(key, name, nullptr, &type, nullptr, &size);
  if (status == ERROR_SUCCESS) {
    value->bytes.assign(size, 0);
    status = ::RegQueryValueExA(key, name, nullptr, &type, value->bytes.data(), &size);
    // The second call updates size to the bytes actually stored, which may be fewer than first
    // reported.
    value->bytes.resize(size);
    value->type = type;
  }
  ::RegCloseKey(key);
  return status == ERROR_SUCCESS;
}

bool KeyExists(const std::string& subKey) {
  ::HKEY key = nullptr;
  if (::RegOpenKeyExA(HKEY_LOCAL_MACHINE, subKey.c_str(), 0, KEY_QUERY_VALUE, &key) !=
      ERROR_SUCCESS) {
    return false;
  }
  ::RegCloseKey(key);
  return true;
}

// Results are ignored, so clearing a key that does not exist is harmless.
void DeleteKeyTree(const std::string& subKey) {
  ::RegDeleteTreeA(HKEY_LOCAL_MACHINE, subKey.c_str());
  ::RegDeleteKeyA(HKEY_LOCAL_MACHINE, subKey.c_str());
}

std::uint32_t ProcessId() {
  return ::GetCurrentProcessId();
}

}  // namespace zelta::win32_testing
