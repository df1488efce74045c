#pragma once
// The one door to the outside world. Everything the drive and utility code needs from the
// operating system goes through here, in the vocabulary of the calls they were written against,
// so that a backend (simulated PC, Linux, Windows) can stand in for the real thing.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/records.h"

namespace zelta {

// Drives plugged in and taken out while the program runs (a bench). Made by
// Platform::WatchDrives; used by one thread.
class DriveWatch {
 public:
  enum class Change {
    Changed,  // the machine's drives may have changed: look at them again
    Quiet,    // nothing changed in the time given
    Over,     // nothing can change any more (a simulated PC whose script has ended)
  };
  DriveWatch() = default;
  DriveWatch(const DriveWatch&) = delete;
  DriveWatch& operator=(const DriveWatch&) = delete;
  virtual ~DriveWatch() = default;
  // Waits at most the given time for a change.
  virtual Change Wait(std::uint32_t milliseconds) = 0;
};

class Platform {
 public:
  Platform() = default;
  Platform(const Platform&) = delete;
  Platform& operator=(const Platform&) = delete;
  virtual ~Platform() = default;

  // Version probe. False when the call itself fails.
  virtual bool GetVersionExA(OSVERSIONINFOA* info) = 0;

  // High-resolution counter. QueryPerformanceFrequency returns false (and 0) without a counter.
  virtual bool QueryPerformanceFrequency(std::int64_t* frequency) = 0;
  virtual bool QueryPerformanceCounter(std::int64_t* count) = 0;
  virtual void Sleep(std::uint32_t milliseconds) = 0;
  // True when time is simulated and passes only when something asks for it (tests).
  virtual bool ClockIsVirtual() const { return false; }
  // Bracket threads that run drive sessions beside one another. On a virtual clock each such
  // thread gets a time line of its own, starting at the origin read once, before the threads
  // start, so that one session's waits neither shorten nor delay another's.
  virtual std::int64_t SessionThreadOrigin() { return 0; }
  virtual void SessionThreadStarted(std::int64_t /*origin*/) {}
  virtual void SessionThreadEnded() {}

  // Drive letters. With a buffer too small (or none) GetLogicalDriveStringsA returns the size
  // needed, terminating zeros included; otherwise the characters copied, the final zero excluded.
  virtual std::uint32_t GetLogicalDriveStringsA(std::uint32_t bufferLength, char* buffer) = 0;
  virtual std::uint32_t GetDriveTypeA(const char* rootPathName) = 0;

  // Process heap.
  virtual HANDLE GetProcessHeap() = 0;
  virtual void* HeapAlloc(HANDLE heap, std::uint32_t flags, std::size_t bytes) = 0;
  virtual bool HeapFree(HANDLE heap, std::uint32_t flags, void* memory) = 0;

  // Devices.
  virtual HANDLE CreateFileA(const char* fileName, std::uint32_t desiredAccess,
                             std::uint32_t shareMode, void* securityAttributes,
                             std::uint32_t creationDisposition, std::uint32_t flagsAndAttributes,
                             HANDLE templateFile) = 0;
  virtual bool DeviceIoControl(HANDLE device, std::uint32_t ioControlCode, void* inBuffer,
                               std::uint32_t inBufferSize, void* outBuffer,
                               std::uint32_t outBufferSize, std::uint32_t* bytesReturned,
                               void* overlapped) = 0;
  virtual bool CloseHandle(HANDLE object) = 0;

  // Libraries loaded at run time (WNASPI32).
  virtual HMODULE LoadLibraryA(const char* fileName) = 0;
  virtual FARPROC GetProcAddress(HMODULE module, const char* procName) = 0;
  virtual bool FreeLibrary(HMODULE module) = 0;

  // Events. CreateEventA returns null when no event can be had.
  virtual HANDLE CreateEventA(void* securityAttributes, bool manualReset, bool initialState,
                              const char* name) = 0;
  virtual std::uint32_t WaitForSingleObject(HANDLE handle, std::uint32_t milliseconds) = 0;

  // Registry.
  virtual std::int32_t RegOpenKeyExA(HKEY key, const char* subKey, std::uint32_t options,
                                     std::uint32_t samDesired, HKEY* result) = 0;
  virtual std::int32_t RegQueryValueExA(HKEY key, const char* valueName, std::uint32_t* reserved,
                                        std::uint32_t* type, std::uint8_t* data,
                                        std::uint32_t* dataSize) = 0;
  virtual std::int32_t RegCreateKeyA(HKEY key, const char* subKey, HKEY* result) = 0;
  virtual std::int32_t RegSetValueExA(HKEY key, const char* valueName, std::uint32_t reserved,
                                      std::uint32_t type, const std::uint8_t* data,
                                      std::uint32_t dataSize) = 0;
  virtual std::int32_t RegCloseKey(HKEY key) = 0;

  // The calling thread's last error: what the system reports after a call that failed, as Windows
  // does. Backends other than Windows put their own errors in its application range (see
  // platform/system_error.h). 0 when there is none.
  virtual std::uint32_t GetLastError() { return 0; }

  // Watches the machine's drives come and go. The default looks at the CD-ROM drive letters
  // (GetLogicalDriveStringsA, GetDriveTypeA) twice a second.
  virtual std::unique_ptr<DriveWatch> WatchDrives();
  // Whether a command the system did not carry out failed with this last error because its
  // device is gone (taken out, unplugged).
  virtual bool IsDeviceGoneError(std::uint32_t lastError) const;

  // What the operator can do about drives this backend could not reach (missing permissions, say):
  // one line, or empty. Shown after the no-drive message.
  virtual std::string DriveAccessAdvice() const { return {}; }
  // How to let the program send commands that the system refused with this last error; empty
  // when the error is not one the operator can mend.
  virtual std::string CommandRefusalAdvice(std::uint32_t /*lastError*/) const { return {}; }
  // The drive session notes the system's error of every command the system would not carry out.
  void NoteRefusedCommand(std::uint32_t lastError);
  // Once after the system refused commands that a run sent (empty when it did not, and after it
  // was taken): how to allow them, from the first noted error that has advice.
  virtual std::string TakeCommandRefusalAdvice();
  // Once after a command: what the backend has to add about how it went (for the trace), or empty.
  virtual std::string TakeCommandNote() { return {}; }
  // False for a stored setting that came with a described machine (a scenario file) rather than
  // from the operator: the program may show it, but writes to no real file on its word alone.
  virtual bool SettingIsOperators(const std::string& /*valueName*/) const { return true; }

 private:
  std::atomic<std::uint32_t> refusedWith_{0};
};

// The backend in use, process-wide like the real operating system. Until one is installed this
// is the machine's own backend.
Platform& Os();

// Installs a backend (not owned) and returns the previous one; null restores the native backend.
Platform* InstallPlatform(Platform* platform);

// The native backend of this build (Linux or Windows), created on first use.
Platform& NativePlatform();

// SessionThreadStarted and SessionThreadEnded for the lifetime of a scope, on the backend in use;
// origin: what SessionThreadOrigin said before the threads were started.
class ScopedSessionThread {
 public:
  explicit ScopedSessionThread(std::int64_t origin) : platform_(Os()) {
    platform_.SessionThreadStarted(origin);
  }
  ScopedSessionThread(const ScopedSessionThread&) = delete;
  ScopedSessionThread& operator=(const ScopedSessionThread&) = delete;
  ~ScopedSessionThread() { platform_.SessionThreadEnded(); }

 private:
  Platform& platform_;
};

// Installs a backend for the lifetime of a scope.
class ScopedPlatform {
 public:
  explicit ScopedPlatform(Platform& platform) : previous_(InstallPlatform(&platform)) {}
  ScopedPlatform(const ScopedPlatform&) = delete;
  ScopedPlatform& operator=(const ScopedPlatform&) = delete;
  ~ScopedPlatform() { InstallPlatform(previous_); }

 private:
  Platform* previous_;
};

}  // namespace zelta
