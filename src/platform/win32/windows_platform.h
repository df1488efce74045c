#pragma once
// The real machine on Windows: every call goes to the system as it is. The system's own headers
// stay inside windows_platform.cpp; this header speaks only in the platform layer's types.

#include <mutex>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace zelta::windows_os {

class WindowsPlatform : public Platform {
 public:
  // Where a library named without a folder (WNASPI32) is looked for: in the system folder only,
  // never beside the program, in the current folder or on PATH, where anyone who can put a file
  // there could have a DLL run, often with an administrator's rights.
  enum class LibrarySearch {
    // Once for the whole process: SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32) where the
    // system has it (from Windows 8, and 7 with its update); and the system folder's full path.
    SystemFolder,
    // The system folder's full path alone, as on 98 and XP, which lack SetDefaultDllDirectories.
    SystemFolderPathOnly,
  };
  explicit WindowsPlatform(LibrarySearch search = LibrarySearch::SystemFolder);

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

 private:
  bool searchRestricted_ = false;  // SetDefaultDllDirectories is in force for the process
  mutable std::mutex mutex_;
  std::vector<char> refusedDrives_;  // drive letters whose device the system would not open
};

// The advice for drives whose device the system refused to open: empty when there are none.
std::string DeviceAccessAdvice(const std::vector<char>& letters);

}  // namespace zelta::windows_os
