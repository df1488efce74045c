#pragma once
// The simulated PC's ASPI manager (WNASPI32): the module and its two exported functions, host
// adapters and the devices on them, and execute requests that complete at once or a moment later
// from another thread, which then sets the status and signals the request's event.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "platform/records.h"

namespace zelta::sim {

class SimPc;

enum class AspiState { Absent, Present, NotReady, MissingSupportInfo, MissingSendCommand };
// Immediate: requests complete inside SendASPI32Command. Deferred: they complete a moment later on
// another thread, which then signals the event.
enum class AspiCompletion { Immediate, Deferred };

class SimAspi {
 public:
  explicit SimAspi(SimPc& pc);
  // Waits for the requests still on their way.
  ~SimAspi();
  SimAspi(const SimAspi&) = delete;
  SimAspi& operator=(const SimAspi&) = delete;

  void SetState(AspiState state) { state_ = state; }
  AspiState State() const { return state_; }
  void SetCompletion(AspiCompletion completion) { completion_ = completion; }
  // Host adapters it reports; by default one more than the highest port of a visible device.
  void SetAdapterCount(int count) { adapterCount_ = count; }
  // Host adapter inquiries for this adapter number and above fail.
  void SetInquiryFailsFrom(int adapter) { inquiryFailsFrom_ = adapter; }

  // LoadLibraryA, GetProcAddress and FreeLibrary for the module.
  HMODULE Load(const char* fileName);
  FARPROC Export(HMODULE module, const char* procName) const;
  bool Free(HMODULE module);
  int LoadedModuleCount() const { return loadedModules_.load(); }

  std::uint32_t SupportInfo() const;
  std::uint32_t SendCommand(void* srb);

 private:
  // Completes the deferred requests for one device in the order they were sent, so that there is
  // one thread per device however many requests go out.
  class Worker;

  int AdapterCount() const;
  int DeviceAt(std::uint8_t adapter, std::uint8_t target, std::uint8_t lun) const;
  void Complete(SRB_ExecSCSICmd* exec, int device);
  void Defer(SRB_ExecSCSICmd* exec, int device);

  SimPc& pc_;
  AspiState state_ = AspiState::Absent;
  AspiCompletion completion_ = AspiCompletion::Immediate;
  int adapterCount_ = -1;
  int inquiryFailsFrom_ = -1;
  std::atomic<int> loadedModules_{0};
  std::mutex workersMutex_;
  std::map<int, std::unique_ptr<Worker>> workers_;  // by device; -1 for no device
};

}  // namespace zelta::sim
