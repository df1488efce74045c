#pragma once
// The real machine on Linux: the NT family, the monotonic clock, settings in a file, and the
// optical drives. Each /dev/srN becomes a CD-ROM drive letter from D: on, in the order of N;
// pass-through goes to SG_IO and the address query to the SCSI ioctls or sysfs.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_registry.h"
#include "platform/linux/kernel_calls.h"
#include "platform/linux/rawio_client.h"
#include "platform/linux/sg_pass_through.h"
#include "platform/linux/sysfs_drives.h"
#include "platform/platform.h"

namespace zelta::linux_os {

struct LinuxPlatformOptions {
  std::string settingsPath;  // empty: FileRegistry::DefaultPath()
  std::string sysfsRoot = "/sys";
  std::string devRoot = "/dev";
  KernelCalls* kernel = nullptr;  // not owned; null: the machine's own kernel
  // The command helper that takes over commands the kernel refuses for want of CAP_SYS_RAWIO;
  // empty: none. The group is only named in advice.
  std::string helperPath = RawioHelperPath();
  std::string helperGroup = RawioHelperGroup();
  // Whether this process may send every command itself; null: ask the kernel.
  std::function<bool()> holdsRawio = nullptr;
};

class LinuxPlatform : public Platform {
 public:
  LinuxPlatform();
  explicit LinuxPlatform(std::string settingsPath);
  explicit LinuxPlatform(LinuxPlatformOptions options);
  ~LinuxPlatform() override;

  bool GetVersionExA(OSVERSIONINFOA* info) override;
  bool QueryPerformanceFrequency(std::int64_t* frequency) override;
  bool QueryPerformanceCounter(std::int64_t* count) override;
  void Sleep(std::uint32_t milliseconds) override;
  std::uint32_t GetLogicalDriveStringsA(std::uint32_t bufferLength, char* buffer) override;
  std::uint32_t GetDriveTypeA(const char* rootPathName) override;
  HANDLE GetProcessHeap() override;
  void* HeapAlloc(HANDLE heap, std::uint32_t flags, std::size_t bytes) override;
  bool HeapFree(HANDLE heap, std::uint32_t flags, void* memory) override;
  HANDLE CreateFileA(const char* fileName, std::uint32_t desiredAccess, std::uint32_t shareMode,
                     void* securityAttributes, std::uint32_t creationDisposition,
                     std::uint32_t flagsAndAttributes, HANDLE templateFile) override;
  bool DeviceIoControl(HANDLE device, std::uint32_t ioControlCode, void* inBuffer,
                       std::uint32_t inBufferSize, void* outBuffer, std::uint32_t outBufferSize,
                       std::uint32_t* bytesReturned, void* overlapped) override;
  bool CloseHandle(HANDLE object) override;
  HMODULE LoadLibraryA(const char* fileName) override;
  FARPROC GetProcAddress(HMODULE module, const char* procName) override;
  bool FreeLibrary(HMODULE module) override;
  HANDLE CreateEventA(void* securityAttributes, bool manualReset, bool initialState,
                      const char* name) override;
  std::uint32_t WaitForSingleObject(HANDLE handle, std::uint32_t milliseconds) override;
  std::int32_t RegOpenKeyExA(HKEY key, const char* subKey, std::uint32_t options,
                             std::uint32_t samDesired, HKEY* result) override;
  std::int32_t RegQueryValueExA(HKEY key, const char* valueName, std::uint32_t* reserved,
                                std::uint32_t* type, std::uint8_t* data,
                                std::uint32_t* dataSize) override;
  std::int32_t RegCreateKeyA(HKEY key, const char* subKey, HKEY* result) override;
  std::int32_t RegSetValueExA(HKEY key, const char* valueName, std::uint32_t reserved,
                              std::uint32_t type, const std::uint8_t* data,
                              std::uint32_t dataSize) override;
  std::int32_t RegCloseKey(HKEY key) override;

  std::uint32_t GetLastError() override;
  std::string DriveAccessAdvice() const override;
  std::string CommandRefusalAdvice(std::uint32_t lastError) const override;
  std::string TakeCommandNote() override;
  std::unique_ptr<DriveWatch> WatchDrives() override;
  bool IsDeviceGoneError(std::uint32_t lastError) const override;

  FileRegistry& Registry() { return *registry_; }

 private:
  struct OpenDevice {
    int fd = -1;
    std::string name;  // "sr0"
  };

  // The optical devices behind D:, E:, ...; listed again by GetLogicalDriveStringsA only, so
  // that a letter keeps its device between the walk over the letters and the opens that follow.
  const std::vector<std::string>& Devices();
  std::optional<ScsiAddress> AddressOf(int fd, const std::string& name);
  // SG_IO, and the command helper for a command the kernel refused (rawio_route.cpp).
  PassThroughResult PassThrough(const OpenDevice& device, const void* inBuffer,
                                std::uint32_t inBufferSize, void* outBuffer,
                                std::uint32_t outBufferSize, std::uint32_t* bytesReturned,
                                std::uint32_t* lastError);
  std::string HelperRefusalAdvice() const;

  std::unique_ptr<FileRegistry> registry_;
  std::string sysfsRoot_;
  std::string devRoot_;
  KernelCalls& kernel_;

  mutable std::mutex mutex_;
  bool listed_ = false;
  std::vector<std::string> devices_;
  std::map<std::uintptr_t, OpenDevice> handles_;
  std::uintptr_t nextHandle_ = 0x100;
  std::map<std::string, std::string> refusedForPermission_;  // device name -> its group
  std::string helperPath_;
  std::string helperGroup_;
  std::function<bool()> holdsRawio_;
  mutable std::mutex helperMutex_;
  // One helper per device, each started on the first refusal for its drive, so that a drive busy
  // with a long command or hung never holds up another one.
  std::map<std::string, std::unique_ptr<RawioClient>> helpers_;
};

}  // namespace zelta::linux_os
