/*
 * Passes platform calls on to one SimPc and copies request blocks on the way into two lists that
 * tests read back. Pass-through blocks are caught in the DeviceIoControl override. ASPI requests
 * go through a plain function pointer instead, so GetProcAddress hands out a static function in
 * place of the real entry point, and that function finds its object through a static pointer. One
 * mutex guards both lists, so threads can record at the same time. The object has to outlive the
 * ASPI calls made through the pointer it gave out.
 */
#pragma once
// Stands between the session and the simulated PC and keeps a copy of every request block the
// session hands over: the pass-through block given to DeviceIoControl and the ASPI execute request
// given to SendASPI32Command, as they were when they left the session.

#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/platform.h"
#include "platform/sim/sim_pc.h"

namespace zelta::testing {

class RecordingPlatform : public Platform {
 public:
  // Makes this object the one RecordingSend records into. The destructor stores null whichever
  // object is current, so keep just one alive at a time.
  explicit RecordingPlatform(sim::SimPc& pc) : pc_(pc) { current_.store(this); }
  ~RecordingPlatform() override { current_.store(nullptr); }

  // Returns a copy made under the lock, so a test can walk through it while further blocks are
  // being added.
  std::vector<std::vector<std::uint8_t>> PassThroughBlocks() const {
    std::lock_guard lock(mutex_);
    return passThrough_;
  }
  std::vector<std::vector<std::uint8_t>> AspiRequests() const {
    std::lock_guard lock(mutex_);
    return aspi_;
  }
  // This field and lastWaitMs_ are outside the mutex: read them on the thread that made the calls,
  // or after joining it.
  HANDLE LastEvent() const { return lastEvent_; }
  std::uint32_t LastWaitMs() const { return lastWaitMs_; }

  bool GetVersionExA(OSVERSIONINFOA* info) override { return pc_.GetVersionExA(info); }
  bool QueryPerformanceFrequency(std::int64_t* f) override {
    return pc_.QueryPerformanceFrequency(f);
  }
  bool QueryPerformanceCounter(std::int64_t* c) override { return pc_.QueryPerformanceCounter(c); }
  void Sleep(std::uint32_t ms) override { pc_.Sleep(ms); }
  bool ClockIsVirtual() const override { return pc_.ClockIsVirtual(); }
  std::uint32_t GetLastError() override { return pc_.GetLastError(); }
  std::uint32_t GetLogicalDriveStringsA(std::uint32_t n, char* b) override {
    return pc_.GetLogicalDriveStringsA(n, b);
  }
  std::uint32_t GetDriveTypeA(const char* root) override { return pc_.GetDriveTypeA(root); }
  HANDLE GetProcessHeap() override { return pc_.GetProcessHeap(); }
  void* HeapAlloc(HANDLE h, std::uint32_t f, std::size_t n) override {
    return pc_.HeapAlloc(h, f, n);
  }
  bool HeapFree(HANDLE h, std::uint32_t f, void* m) override { return pc_.HeapFree(h, f, m); }
  HANDLE CreateFileA(const char* name, std::uint32_t access, std::uint32_t share, void* sa,
                     std::uint32_t disposition, std::uint32_t flags, HANDLE tmpl) override {
    return pc_.CreateFileA(name, access, share, sa, disposition, flags, tmpl);
  }
  bool DeviceIoControl(HANDLE device, std::uint32_t code, void* in, std::uint32_t inSize, void* out,
                       std::uint32_t outSize, std::uint32_t* returned, void* overlapped) override {
    // The copy is made before the call goes on, so nothing the PC writes into the block shows up
    // in it. The lock ends with this block and is not held while the command runs.
    if (code == IOCTL_SCSI_PASS_THROUGH_DIRECT && in != nullptr) {
      const auto* bytes = static_cast<const std::uint8_t*>(in);
      std::lock_guard lock(mutex_);
      passThrough_.emplace_back(bytes, bytes + inSize);
    }
    return pc_.DeviceIoControl(device, code, in, inSize, out, outSize, returned, overlapped);
  }
  bool CloseHandle(HANDLE object) override { return pc_.CloseHandle(object); }
  HMODULE LoadLibraryA(const char* name) override { return pc_.LoadLibraryA(name); }
  FARPROC GetProcAddress(HMODULE module, const char* name) override {
    FARPROC real = pc_.GetProcAddress(module, name);
    // A missing entry point still comes back as null, so the session sees the same failure it
    // would get from the PC itself.
    if (real != nullptr && std::strcmp(name, "SendASPI32Command") == 0) {
      // Has to be set before the replacement is returned, since RecordingSend calls through it
      // without a check.
      realSend_ = reinterpret_cast<SendASPI32CommandFn>(real);
      return reinterpret_cast<FARPROC>(&RecordingSend);
    }
    return real;
  }
  bool FreeLibrary(HMODULE module) override { return pc_.FreeLibrary(module); }
  HANDLE CreateEventA(void* sa, bool manual, bool initial, const char* name) override {
    lastEvent_ = pc_.CreateEventA(sa, manual, initial, name);
    return lastEvent_;
  }
  std::uint32_t WaitForSingleObject(HANDLE handle, std::uint32_t ms) override {
    lastWaitMs_ = ms;
    return pc_.WaitForSingleObject(handle, ms);
  }
  std::int32_t RegOpenKeyExA(HKEY k, const char* s, std::uint32_t o, std::uint32_t d,
                             HKEY* r) override {
    return pc_.RegOpenKeyExA(k, s, o, d, r);
  }
  std::int32_t RegQueryValueExA(HKEY k, const char* v, std::uint32_t* r, std::uint32_t* t,
                                std::uint8_t* d, std::uint32_t* n) override {
    return pc_.RegQueryValueExA(k, v, r, t, d, n);
  }
  std::int32_t RegCreateKeyA(HKEY k, const char* s, HKEY* r) override {
    return pc_.RegCreateKeyA(k, s, r);
  }
  std::int32_t RegSetValueExA(HKEY k, const char* v, std::uint32_t r, std::uint32_t t,
                              const std::uint8_t* d, std::uint32_t n) override {
    return pc_.RegSetValueExA(k, v, r, t, d, n);
  }
  std::int32_t RegCloseKey(HKEY k) override { return pc_.RegCloseKey(k); }

 private:
  // Static because the ASPI entry point takes nothing but the request, which leaves no room for an
  // object pointer.
  static std::uint32_t RecordingSend(void* srb) {
    RecordingPlatform* self = current_.load();
    auto* bytes = static_cast<const std::uint8_t*>(srb);
    // The first byte of an ASPI request is its command code. Other kinds of request may be shorter
    // than SRB_ExecSCSICmd, so copying that size from them could read past their end; they are
    // forwarded unrecorded.
    if (bytes[0] == SC_EXEC_SCSI_CMD) {
      std::lock_guard lock(self->mutex_);
      self->aspi_.emplace_back(bytes, bytes + sizeof(SRB_ExecSCSICmd));
    }
    return self->realSend_(srb);
  }

  static inline std::atomic<RecordingPlatform*> current_{nullptr};
  sim::SimPc& pc_;
  mutable std::mutex mutex_;
  std::vector<std::vector<std::uint8_t>> passThrough_;
  std::vector<std::vector<std::uint8_t>> aspi_;
  SendASPI32CommandFn realSend_ = nullptr;
  HANDLE lastEvent_ = nullptr;
  std::uint32_t lastWaitMs_ = 0;
};

}  // namespace zelta::testing
