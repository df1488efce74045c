#pragma once
// The simulated PC: a Windows machine of either family with a performance counter (on a real or a
// virtual clock, sim_clock.h), drive letters, devices behind them, the SCSI pass-through and
// address queries, an ASPI manager (WNASPI32, sim_aspi.h), events, a process heap and a registry.
// Drives plug in as VirtualDrive objects. It is the default stage for trying the program and for
// every test.
//
// Virtual time and threads: a thread that runs a session of its own (SessionThreadStarted) gets a
// time line of its own, and an ASPI completion made on its behalf moves the same line, so that each
// drive sees exactly the times a single run would show it, however the threads are scheduled.

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/registry_store.h"
#include "platform/sim/sim_aspi.h"
#include "platform/sim/sim_clock.h"
#include "platform/sim/virtual_drive.h"

namespace zelta::sim {

enum class Family { NT, Win9x };
// The address query: answers the address, answers with Length 0, or fails.
enum class AddressMode { Ok, ZeroLength, Fails };

// A time during which a drive is plugged in, in seconds from the moment the PC was switched on;
// until is infinite for a drive that stays.
struct PluggedSpan {
  double from = 0.0;
  double until = std::numeric_limits<double>::infinity();
};

struct SimDevice {
  char letter = 0;  // 0: no drive letter (seen through ASPI only)
  bool openable = true;
  AddressMode address = AddressMode::Ok;
  std::uint8_t port = 0;
  std::uint8_t path = 0;
  std::uint8_t target = 0;
  std::uint8_t lun = 0;
  bool aspiVisible = true;
  std::uint8_t aspiDeviceType = DTYPE_CDROM;
  std::shared_ptr<VirtualDrive> drive;
  // When the drive is plugged in, in ascending order; empty: all the time. Outside these spans it
  // is gone: no letter, no ASPI device, and its open handles fail as a removed device's do.
  std::vector<PluggedSpan> plugged;
};

struct CommandLogEntry {
  int device = -1;
  bool viaAspi = false;
  std::array<std::uint8_t, 12> cdb{};
  Direction direction = Direction::None;
  std::uint32_t length = 0;
};

class SimPc : public Platform {
 public:
  SimPc();
  ~SimPc() override;

  // ---- Configuration -------------------------------------------------------------------------
  void SetFamily(Family family);
  Family GetFamily() const { return family_; }
  void SetVersionProbeFails(bool fails) { versionProbeFails_ = fails; }
  void SetClock(ClockMode mode) { clock_.SetMode(mode); }
  ClockMode GetClock() const { return clock_.Mode(); }
  void SetNoCounter(bool noCounter) { clock_.SetNoCounter(noCounter); }
  // Virtual time that each counter reading costs (so that busy waits end).
  void SetCounterStep(double seconds) { clock_.SetCounterStep(seconds); }

  // A drive letter without a device behind it (a fixed disk, a network share...).
  void AddLetter(char letter, std::uint32_t driveType);
  // A CD-ROM device; with a letter it also gets that letter as a CD-ROM root. Returns its index.
  int AddDevice(SimDevice device);
  SimDevice& Device(int index) { return devices_.at(static_cast<std::size_t>(index)); }
  int DeviceCount() const { return static_cast<int>(devices_.size()); }

  void SetAspi(AspiState state) { aspi_.SetState(state); }
  AspiState GetAspi() const { return aspi_.State(); }
  void SetAspiCompletion(AspiCompletion completion) { aspi_.SetCompletion(completion); }
  // Host adapters ASPI reports; by default one more than the highest port of a visible device.
  void SetAspiAdapterCount(int count) { aspi_.SetAdapterCount(count); }
  // Host adapter inquiries for this adapter number and above fail.
  void SetAspiInquiryFailsFrom(int adapter) { aspi_.SetInquiryFailsFrom(adapter); }
  void SetEventsFail(bool fail) { eventsFail_ = fail; }
  void SetHeapFails(bool fail) { heapFails_ = fail; }
  void SetAllocFails(bool fail) { allocFails_ = fail; }

  RegistryStore& Registry() { return registry_; }
  // A setting that the machine's description (a scenario file) stores, not the operator.
  void MarkDescribedSetting(const std::string& valueName) { describedSettings_.insert(valueName); }
  bool SettingIsOperators(const std::string& valueName) const override {
    return describedSettings_.count(valueName) == 0;
  }

  // ---- Drives plugged in and out (sim_pc_plugging.cpp) ----------------------------------------
  // Whether the device is plugged in now, on the calling thread's clock.
  bool DevicePresent(int index) const;
  // What the scenario's watch does: reports a change of the script after *since that has
  // already passed; otherwise lets the calling thread's time pass up to the next change, or the
  // given time when that comes first. *since becomes the moment up to which changes are reported.
  DriveWatch::Change WaitForPlugChange(std::uint32_t milliseconds, std::int64_t* since);
  // The calling thread's clock in nanoseconds.
  std::int64_t NowNanoseconds() const;

  // ---- Inspection ----------------------------------------------------------------------------
  double Now() const { return clock_.Now(); }                // seconds on the PC's clock
  void Advance(double seconds) { clock_.Advance(seconds); }  // no effect on a real clock
  std::size_t OpenHandleCount() const;
  std::size_t OpenEventCount() const;
  int LoadedModuleCount() const { return aspi_.LoadedModuleCount(); }
  int LoadLibraryCalls() const { return loadLibraryCalls_.load(); }
  int SleepCalls() const { return sleepCalls_.load(); }
  // The most recent commands the drives received, oldest first: a window of kCommandLogWindow,
  // so that a PC serving drives for days keeps its memory flat.
  static constexpr std::size_t kCommandLogWindow = 8192;
  std::vector<CommandLogEntry> CommandLog() const;
  void ClearCommandLog();
  // Every command the drives received since the PC was made, also those gone from the window.
  std::uint64_t CommandCount() const;
  // Called for every command a drive receives (after the drive answered).
  void SetCommandObserver(std::function<void(const CommandLogEntry&, const DriveAnswer&)> observer);

  // ---- Platform ------------------------------------------------------------------------------
  bool GetVersionExA(OSVERSIONINFOA* info) override;
  bool QueryPerformanceFrequency(std::int64_t* frequency) override;
  bool QueryPerformanceCounter(std::int64_t* count) override;
  void Sleep(std::uint32_t milliseconds) override;
  bool ClockIsVirtual() const override { return clock_.Mode() == ClockMode::Virtual; }
  std::int64_t SessionThreadOrigin() override { return clock_.NowNs(); }
  void SessionThreadStarted(std::int64_t origin) override;
  void SessionThreadEnded() override;
  std::uint32_t GetLastError() override;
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
  // The scenario's script of drives plugged in and out, on the calling thread's clock.
  std::unique_ptr<DriveWatch> WatchDrives() override;

  // One command to a device, as its drive receives it: on the PC's clock, logged and observed,
  // and returning after the drive's busy time, as a pass-through request would, without the
  // request record around it. For serving a drive to a host outside this PC.
  DriveAnswer SendToDevice(int device, DriveRequest& request) {
    return RunCommand(device, false, request);
  }

  // ASPI entry points, reached through the module's exported functions.
  std::uint32_t AspiSupportInfo() { return aspi_.SupportInfo(); }
  std::uint32_t AspiSendCommand(void* srb) { return aspi_.SendCommand(srb); }

 private:
  friend class SimAspi;  // its devices, their commands and the events of their requests

  struct Event {
    std::mutex mutex;
    std::condition_variable signalled;
    bool state = false;
    bool manualReset = true;
  };
  struct Letter {
    char letter;
    std::uint32_t type;
  };

  HANDLE NewHandle();
  DriveAnswer RunCommand(int device, bool viaAspi, DriveRequest& request);
  std::shared_ptr<Event> FindEvent(HANDLE handle) const;
  void SignalEvent(HANDLE handle);
  // The span of device index that holds the moment ns (-1: none); 0 for a device always there.
  int SpanAt(int index, std::int64_t ns) const;
  bool LetterPresent(char letter) const;
  // A device plugged in again starts up as it did when the PC was switched on.
  void PowerOnIfReplugged(int index);

  Family family_ = Family::NT;
  bool versionProbeFails_ = false;
  SimClock clock_;

  std::vector<Letter> letters_;
  std::vector<SimDevice> devices_;

  bool eventsFail_ = false;
  bool heapFails_ = false;
  bool allocFails_ = false;

  RegistryStore registry_;
  std::set<std::string> describedSettings_;

  mutable std::mutex mutex_;  // handles, events, log
  std::uintptr_t nextHandle_ = 0x100;
  std::map<std::uintptr_t, int> deviceHandles_;
  std::map<std::uintptr_t, int> handleSpans_;  // the plugged span a device was opened in
  std::map<std::uintptr_t, std::shared_ptr<Event>> events_;
  std::deque<CommandLogEntry> commandLog_;
  std::uint64_t commandCount_ = 0;
  std::function<void(const CommandLogEntry&, const DriveAnswer&)> observer_;
  // One command at a time reaches each drive; different drives work at the same time.
  std::vector<std::unique_ptr<std::mutex>> driveMutexes_;
  std::vector<int> poweredSpan_;  // by device: the span its firmware last started up in

  std::atomic<int> loadLibraryCalls_{0};
  std::atomic<int> sleepCalls_{0};
  // Last, so that its requests still on their way complete while the rest is there.
  SimAspi aspi_{*this};
};

}  // namespace zelta::sim
