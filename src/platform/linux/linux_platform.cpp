#include "platform/linux/linux_platform.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace zelta::linux_os {

namespace {
HANDLE const kProcessHeap = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(0x4EA90000));  // NOLINT
}  // namespace

LinuxPlatform::LinuxPlatform() : LinuxPlatform(FileRegistry::DefaultPath()) {}

LinuxPlatform::LinuxPlatform(std::string settingsPath)
    : registry_(std::make_unique<FileRegistry>(std::move(settingsPath))) {}

bool LinuxPlatform::GetVersionExA(OSVERSIONINFOA* info) {
  if (info == nullptr || info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOA)) return false;
  std::memset(reinterpret_cast<char*>(info) + sizeof(std::uint32_t), 0,
              sizeof(OSVERSIONINFOA) - sizeof(std::uint32_t));
  // Pass-through is the only transport here, which is what the NT family means to the program.
  info->dwMajorVersion = 5;
  info->dwMinorVersion = 1;
  info->dwPlatformId = VER_PLATFORM_WIN32_NT;
  return true;
}

bool LinuxPlatform::QueryPerformanceFrequency(std::int64_t* frequency) {
  if (frequency == nullptr) return false;
  *frequency = 1'000'000'000;
  return true;
}

bool LinuxPlatform::QueryPerformanceCounter(std::int64_t* count) {
  if (count == nullptr) return false;
  *count = std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
               .count();
  return true;
}

void LinuxPlatform::Sleep(std::uint32_t milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

std::uint32_t LinuxPlatform::GetLogicalDriveStringsA(std::uint32_t bufferLength, char* buffer) {
  static const char kList[] = "C:\\\0";  // the system disk; optical drives follow
  const std::uint32_t needed = sizeof kList;
  if (buffer == nullptr || bufferLength < needed) return needed;
  std::memcpy(buffer, kList, needed);
  return needed - 1;
}

std::uint32_t LinuxPlatform::GetDriveTypeA(const char* rootPathName) {
  if (rootPathName != nullptr && (rootPathName[0] == 'C' || rootPathName[0] == 'c') &&
      rootPathName[1] == ':') {
    return DRIVE_FIXED;
  }
  return DRIVE_NO_ROOT_DIR;
}

HANDLE LinuxPlatform::GetProcessHeap() { return kProcessHeap; }

void* LinuxPlatform::HeapAlloc(HANDLE heap, std::uint32_t flags, std::size_t bytes) {
  if (heap != kProcessHeap) return nullptr;
  if (bytes == 0) bytes = 1;
  return (flags & HEAP_ZERO_MEMORY) != 0 ? std::calloc(bytes, 1) : std::malloc(bytes);
}

bool LinuxPlatform::HeapFree(HANDLE heap, std::uint32_t /*flags*/, void* memory) {
  if (heap != kProcessHeap) return false;
  std::free(memory);
  return true;
}

HANDLE LinuxPlatform::CreateFileA(const char* /*fileName*/, std::uint32_t /*desiredAccess*/,
                                  std::uint32_t /*shareMode*/, void* /*securityAttributes*/,
                                  std::uint32_t /*creationDisposition*/,
                                  std::uint32_t /*flagsAndAttributes*/, HANDLE /*templateFile*/) {
  return INVALID_HANDLE_VALUE;
}

bool LinuxPlatform::DeviceIoControl(HANDLE /*device*/, std::uint32_t /*ioControlCode*/,
                                    void* /*inBuffer*/, std::uint32_t /*inBufferSize*/,
                                    void* /*outBuffer*/, std::uint32_t /*outBufferSize*/,
                                    std::uint32_t* bytesReturned, void* /*overlapped*/) {
  if (bytesReturned != nullptr) *bytesReturned = 0;
  return false;
}

bool LinuxPlatform::CloseHandle(HANDLE /*object*/) { return false; }

// There is no ASPI layer on Linux.
HMODULE LinuxPlatform::LoadLibraryA(const char* /*fileName*/) { return nullptr; }
FARPROC LinuxPlatform::GetProcAddress(HMODULE /*module*/, const char* /*procName*/) {
  return nullptr;
}
bool LinuxPlatform::FreeLibrary(HMODULE /*module*/) { return false; }

// Events serve only ASPI completion; without ASPI none is ever needed.
HANDLE LinuxPlatform::CreateEventA(void* /*securityAttributes*/, bool /*manualReset*/,
                                   bool /*initialState*/, const char* /*name*/) {
  return nullptr;
}
std::uint32_t LinuxPlatform::WaitForSingleObject(HANDLE /*handle*/, std::uint32_t /*ms*/) {
  return WAIT_FAILED;
}

std::int32_t LinuxPlatform::RegOpenKeyExA(HKEY key, const char* subKey, std::uint32_t /*options*/,
                                          std::uint32_t samDesired, HKEY* result) {
  return registry_->OpenKey(key, subKey, samDesired, result);
}

std::int32_t LinuxPlatform::RegQueryValueExA(HKEY key, const char* valueName,
                                             std::uint32_t* /*reserved*/, std::uint32_t* type,
                                             std::uint8_t* data, std::uint32_t* dataSize) {
  return registry_->QueryValue(key, valueName, type, data, dataSize);
}

std::int32_t LinuxPlatform::RegCreateKeyA(HKEY key, const char* subKey, HKEY* result) {
  return registry_->CreateKey(key, subKey, result);
}

std::int32_t LinuxPlatform::RegSetValueExA(HKEY key, const char* valueName,
                                           std::uint32_t /*reserved*/, std::uint32_t type,
                                           const std::uint8_t* data, std::uint32_t dataSize) {
  return registry_->SetValue(key, valueName, type, data, dataSize);
}

std::int32_t LinuxPlatform::RegCloseKey(HKEY key) { return registry_->CloseKey(key); }

}  // namespace zelta::linux_os

namespace zelta {

Platform& NativePlatform() {
  static linux_os::LinuxPlatform platform;
  return platform;
}

}  // namespace zelta
