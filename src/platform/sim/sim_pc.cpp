#include "platform/sim/sim_pc.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace zelta::sim {

namespace {

// Per thread, as the system's own last error is.
thread_local std::uint32_t lastError = 0;

// The PC whose WNASPI32 is loaded; the exported functions of a DLL have no context argument.
std::atomic<SimPc*> aspiOwner{nullptr};

HMODULE const kAspiModule =
    reinterpret_cast<HMODULE>(static_cast<std::uintptr_t>(0x5A5A0000));  // NOLINT
HANDLE const kProcessHeap =
    reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(0x4EA90000));  // NOLINT

std::uint32_t ExportedSupportInfo() {
  SimPc* pc = aspiOwner.load();
  return pc != nullptr ? pc->AspiSupportInfo() : (SS_NO_ADAPTERS << 8);
}

std::uint32_t ExportedSendCommand(void* srb) {
  SimPc* pc = aspiOwner.load();
  return pc != nullptr ? pc->AspiSendCommand(srb) : SS_NO_ADAPTERS;
}

std::uintptr_t Key(HANDLE handle) {
  return reinterpret_cast<std::uintptr_t>(handle);
}

std::int64_t SteadyNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void StoreStatus(std::uint8_t& status, std::uint8_t value) {
  std::atomic_ref<std::uint8_t>(status).store(value, std::memory_order_release);
}

constexpr std::int64_t kTicksPerSecond = 10'000'000;  // 100 ns ticks, as on most PCs

// The time line of a session thread on one PC's virtual clock.
struct ClockLane {
  const SimPc* pc = nullptr;
  std::atomic<std::int64_t> ns{0};
};
thread_local std::shared_ptr<ClockLane> threadLane;

}  // namespace

SimPc::SimPc() : realOriginNs_(SteadyNs()) {}

SimPc::~SimPc() {
  for (std::thread& worker : workers_) {
    if (worker.joinable()) worker.join();
  }
  SimPc* self = this;
  aspiOwner.compare_exchange_strong(self, nullptr);
}

void SimPc::SetFamily(Family family) {
  family_ = family;
}

void SimPc::SetClock(ClockMode mode) {
  clockMode_ = mode;
}

void SimPc::AddLetter(char letter, std::uint32_t driveType) {
  letter = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  letters_.erase(std::remove_if(letters_.begin(), letters_.end(),
                                [letter](const Letter& l) { return l.letter == letter; }),
                 letters_.end());
  letters_.push_back({letter, driveType});
  std::sort(letters_.begin(), letters_.end(),
            [](const Letter& a, const Letter& b) { return a.letter < b.letter; });
}

int SimPc::AddDevice(SimDevice device) {
  if (device.letter != 0) {
    device.letter = static_cast<char>(std::toupper(static_cast<unsigned char>(device.letter)));
    AddLetter(device.letter, DRIVE_CDROM);
  }
  devices_.push_back(std::move(device));
  driveMutexes_.push_back(std::make_unique<std::mutex>());
  poweredSpan_.push_back(-1);
  return static_cast<int>(devices_.size()) - 1;
}

// ---- Time ------------------------------------------------------------------------------------

std::atomic<std::int64_t>& SimPc::VirtualClock() const {
  ClockLane* lane = threadLane.get();
  return lane != nullptr && lane->pc == this ? lane->ns : virtualNs_;
}

void SimPc::SessionThreadStarted(std::int64_t origin) {
  auto lane = std::make_shared<ClockLane>();
  lane->pc = this;
  lane->ns.store(origin);
  threadLane = std::move(lane);
}

void SimPc::SessionThreadEnded() {
  if (threadLane == nullptr || threadLane->pc != this) return;
  const std::int64_t reached = threadLane->ns.load();
  std::int64_t now = virtualNs_.load();
  while (now < reached && !virtualNs_.compare_exchange_weak(now, reached)) {
  }
  threadLane.reset();
}

std::int64_t SimPc::NowNs() const {
  if (clockMode_ == ClockMode::Virtual) return VirtualClock().load();
  return SteadyNs() - realOriginNs_ + 1'000'000'000;
}

double SimPc::Now() const {
  return static_cast<double>(NowNs()) / 1e9;
}

void SimPc::Advance(double seconds) {
  if (clockMode_ == ClockMode::Virtual && seconds > 0) {
    VirtualClock().fetch_add(static_cast<std::int64_t>(seconds * 1e9));
  }
}

void SimPc::PassTime(double seconds) {
  if (seconds <= 0) return;
  if (clockMode_ == ClockMode::Virtual) {
    Advance(seconds);
  } else {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  }
}

bool SimPc::GetVersionExA(OSVERSIONINFOA* info) {
  if (versionProbeFails_ || info == nullptr ||
      info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOA)) {
    return false;
  }
  std::memset(reinterpret_cast<char*>(info) + sizeof(std::uint32_t), 0,
              sizeof(OSVERSIONINFOA) - sizeof(std::uint32_t));
  if (family_ == Family::NT) {
    info->dwMajorVersion = 5;
    info->dwMinorVersion = 1;
    info->dwBuildNumber = 2600;
    info->dwPlatformId = VER_PLATFORM_WIN32_NT;
    std::strcpy(info->szCSDVersion, "Service Pack 2");
  } else {
    info->dwMajorVersion = 4;
    info->dwMinorVersion = 10;
    info->dwBuildNumber = 2222;
    info->dwPlatformId = VER_PLATFORM_WIN32_WINDOWS;
    std::strcpy(info->szCSDVersion, " A ");
  }
  return true;
}

bool SimPc::QueryPerformanceFrequency(std::int64_t* frequency) {
  if (frequency == nullptr) return false;
  if (noCounter_) {
    *frequency = 0;
    return false;
  }
  *frequency = kTicksPerSecond;
  return true;
}

bool SimPc::QueryPerformanceCounter(std::int64_t* count) {
  if (count == nullptr) return false;
  if (noCounter_) {
    *count = 0;
    return false;
  }
  if (clockMode_ == ClockMode::Virtual) VirtualClock().fetch_add(counterStepNs_);
  *count = NowNs() / (1'000'000'000 / kTicksPerSecond);
  return true;
}

std::uint32_t SimPc::GetLastError() {
  return lastError;
}

void SimPc::Sleep(std::uint32_t milliseconds) {
  ++sleepCalls_;
  PassTime(milliseconds / 1000.0);
}

// ---- Drive letters and heap ------------------------------------------------------------------

std::uint32_t SimPc::GetLogicalDriveStringsA(std::uint32_t bufferLength, char* buffer) {
  std::string list;
  for (const Letter& l : letters_) {
    if (!LetterPresent(l.letter)) continue;
    list += l.letter;
    list += ":\\";
    list += '\0';
  }
  if (list.empty()) return 0;
  const auto needed = static_cast<std::uint32_t>(list.size() + 1);
  if (buffer == nullptr || bufferLength < needed) return needed;
  std::memcpy(buffer, list.data(), list.size());
  buffer[list.size()] = '\0';
  return static_cast<std::uint32_t>(list.size());
}

std::uint32_t SimPc::GetDriveTypeA(const char* rootPathName) {
  if (rootPathName == nullptr || rootPathName[0] == '\0' || rootPathName[1] != ':') {
    return DRIVE_NO_ROOT_DIR;
  }
  const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(rootPathName[0])));
  for (const Letter& l : letters_) {
    if (l.letter == letter) return LetterPresent(letter) ? l.type : DRIVE_NO_ROOT_DIR;
  }
  return DRIVE_NO_ROOT_DIR;
}

HANDLE SimPc::GetProcessHeap() {
  return heapFails_ ? nullptr : kProcessHeap;
}

void* SimPc::HeapAlloc(HANDLE heap, std::uint32_t flags, std::size_t bytes) {
  if (heap != kProcessHeap || allocFails_) return nullptr;
  if (bytes == 0) bytes = 1;
  return (flags & HEAP_ZERO_MEMORY) != 0 ? std::calloc(bytes, 1) : std::malloc(bytes);
}

bool SimPc::HeapFree(HANDLE heap, std::uint32_t /*flags*/, void* memory) {
  if (heap != kProcessHeap) return false;
  std::free(memory);
  return true;
}

// ---- Devices ---------------------------------------------------------------------------------

HANDLE SimPc::NewHandle() {
  return reinterpret_cast<HANDLE>(nextHandle_++ * 4);  // NOLINT(performance-no-int-to-ptr)
}

HANDLE SimPc::CreateFileA(const char* fileName, std::uint32_t /*desiredAccess*/,
                          std::uint32_t /*shareMode*/, void* /*securityAttributes*/,
                          std::uint32_t creationDisposition, std::uint32_t /*flagsAndAttributes*/,
                          HANDLE /*templateFile*/) {
  if (fileName == nullptr || creationDisposition != OPEN_EXISTING) return INVALID_HANDLE_VALUE;
  if (std::strlen(fileName) != 6 || std::strncmp(fileName, "\\\\.\\", 4) != 0 ||
      fileName[5] != ':') {
    return INVALID_HANDLE_VALUE;
  }
  const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(fileName[4])));
  for (std::size_t i = 0; i < devices_.size(); ++i) {
    if (devices_[i].letter == letter) {
      if (!DevicePresent(static_cast<int>(i))) {
        lastError = ERROR_FILE_NOT_FOUND;
        return INVALID_HANDLE_VALUE;
      }
      if (!devices_[i].openable) return INVALID_HANDLE_VALUE;
      std::lock_guard lock(mutex_);
      HANDLE handle = NewHandle();
      deviceHandles_[Key(handle)] = static_cast<int>(i);
      handleSpans_[Key(handle)] = SpanAt(static_cast<int>(i), NowNs());
      return handle;
    }
  }
  return INVALID_HANDLE_VALUE;
}

bool SimPc::CloseHandle(HANDLE object) {
  std::lock_guard lock(mutex_);
  if (deviceHandles_.erase(Key(object)) == 1) {
    handleSpans_.erase(Key(object));
    return true;
  }
  return events_.erase(Key(object)) == 1;
}

std::size_t SimPc::OpenHandleCount() const {
  std::lock_guard lock(mutex_);
  return deviceHandles_.size();
}

std::size_t SimPc::OpenEventCount() const {
  std::lock_guard lock(mutex_);
  return events_.size();
}

DriveAnswer SimPc::RunCommand(int device, bool viaAspi, DriveRequest& request) {
  DriveAnswer answer;
  CommandLogEntry entry;
  entry.device = device;
  entry.viaAspi = viaAspi;
  std::copy_n(request.cdb.begin(), 12, entry.cdb.begin());
  entry.direction = request.direction;
  entry.length = request.length;
  {
    std::lock_guard drive(*driveMutexes_.at(static_cast<std::size_t>(device)));
    request.now = Now();
    PowerOnIfReplugged(device);
    const auto& target = devices_.at(static_cast<std::size_t>(device)).drive;
    answer = target ? target->Execute(request) : DriveAnswer::TransportFailure();
  }
  answer.transferred = std::min(answer.transferred, request.length);
  if (request.direction == Direction::None || answer.CheckCondition()) {
    answer.transferred = request.direction == Direction::None ? 0 : answer.transferred;
  }
  if (!answer.IsGood() && !answer.CheckCondition()) answer.transferred = 0;
  std::function<void(const CommandLogEntry&, const DriveAnswer&)> observer;
  {
    std::lock_guard lock(mutex_);
    commandLog_.push_back(entry);
    observer = observer_;
  }
  if (observer) observer(entry, answer);
  if (!answer.hang) PassTime(answer.seconds);
  return answer;
}

bool SimPc::DeviceIoControl(HANDLE device, std::uint32_t ioControlCode, void* inBuffer,
                            std::uint32_t inBufferSize, void* outBuffer,
                            std::uint32_t outBufferSize, std::uint32_t* bytesReturned,
                            void* /*overlapped*/) {
  int index = -1;
  int span = 0;
  {
    std::lock_guard lock(mutex_);
    auto it = deviceHandles_.find(Key(device));
    if (it == deviceHandles_.end()) {
      lastError = ERROR_INVALID_HANDLE;
      return false;
    }
    index = it->second;
    span = handleSpans_[Key(device)];
  }
  const SimDevice& dev = devices_.at(static_cast<std::size_t>(index));
  if (bytesReturned != nullptr) *bytesReturned = 0;
  if (SpanAt(index, NowNs()) != span) {
    // The handle outlived its device, which may be back by now, but as a new one.
    lastError = ERROR_DEVICE_NOT_CONNECTED;
    return false;
  }

  if (ioControlCode == IOCTL_SCSI_GET_ADDRESS) {
    if (outBuffer == nullptr || outBufferSize < sizeof(SCSI_ADDRESS)) return false;
    if (dev.address == AddressMode::Fails) return false;
    SCSI_ADDRESS address{};
    if (dev.address == AddressMode::Ok) {
      address.Length = sizeof(SCSI_ADDRESS);
      address.PortNumber = dev.port;
      address.PathId = dev.path;
      address.TargetId = dev.target;
      address.Lun = dev.lun;
    }
    std::memcpy(outBuffer, &address, sizeof address);
    if (bytesReturned != nullptr) *bytesReturned = sizeof address;
    return true;
  }

  lastError = ERROR_INVALID_PARAMETER;
  if (ioControlCode != IOCTL_SCSI_PASS_THROUGH_DIRECT) return false;
  // The system checks the record before it touches the device.
  if (inBuffer == nullptr || outBuffer == nullptr || inBuffer != outBuffer ||
      inBufferSize < sizeof(SCSI_PASS_THROUGH_DIRECT) || outBufferSize < inBufferSize) {
    return false;
  }
  auto* block = static_cast<std::uint8_t*>(inBuffer);
  SCSI_PASS_THROUGH_DIRECT spt;
  std::memcpy(&spt, block, sizeof spt);
  if (spt.Length != sizeof(SCSI_PASS_THROUGH_DIRECT) || spt.CdbLength == 0 || spt.CdbLength > 16 ||
      spt.DataIn > SCSI_IOCTL_DATA_UNSPECIFIED ||
      static_cast<std::uint64_t>(spt.SenseInfoOffset) + spt.SenseInfoLength > outBufferSize ||
      (spt.DataBuffer == nullptr && spt.DataTransferLength != 0 &&
       spt.DataIn != SCSI_IOCTL_DATA_UNSPECIFIED)) {
    return false;
  }

  DriveRequest request;
  std::copy_n(spt.Cdb, 16, request.cdb.begin());
  request.cdbLength = spt.CdbLength;
  request.direction = spt.DataIn == SCSI_IOCTL_DATA_IN    ? Direction::In
                      : spt.DataIn == SCSI_IOCTL_DATA_OUT ? Direction::Out
                                                          : Direction::None;
  request.data =
      request.direction == Direction::None ? nullptr : static_cast<std::uint8_t*>(spt.DataBuffer);
  request.length = request.data == nullptr ? 0 : spt.DataTransferLength;
  request.lun = spt.Lun;

  DriveAnswer answer = RunCommand(index, false, request);
  if (answer.hang) {
    PassTime(spt.TimeOutValue + 1.0);
    lastError = answer.systemError != 0 ? answer.systemError : ERROR_SEM_TIMEOUT;
    return false;
  }
  if (!answer.carriedOut) {
    lastError = answer.systemError != 0 ? answer.systemError : ERROR_IO_DEVICE;
    return false;
  }

  spt.ScsiStatus = answer.Status();
  spt.DataTransferLength = answer.transferred;
  const std::size_t senseBytes =
      std::min<std::size_t>({spt.SenseInfoLength, answer.senseLength, answer.sense.size()});
  if (answer.CheckCondition()) {
    std::memcpy(block + spt.SenseInfoOffset, answer.sense.data(), senseBytes);
    spt.SenseInfoLength = static_cast<std::uint8_t>(senseBytes);
  } else {
    spt.SenseInfoLength = 0;
  }
  std::memcpy(block, &spt, sizeof spt);
  if (bytesReturned != nullptr) *bytesReturned = inBufferSize;
  return true;
}

// ---- ASPI ------------------------------------------------------------------------------------

HMODULE SimPc::LoadLibraryA(const char* fileName) {
  ++loadLibraryCalls_;
  if (fileName == nullptr) return nullptr;
  std::string name(fileName);
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  if (name != "WNASPI32" && name != "WNASPI32.DLL") return nullptr;
  if (aspiState_ == AspiState::Absent) return nullptr;
  aspiOwner.store(this);
  ++loadedModules_;
  return kAspiModule;
}

FARPROC SimPc::GetProcAddress(HMODULE module, const char* procName) {
  if (module != kAspiModule || procName == nullptr) return nullptr;
  if (std::strcmp(procName, "GetASPI32SupportInfo") == 0 &&
      aspiState_ != AspiState::MissingSupportInfo) {
    return reinterpret_cast<FARPROC>(&ExportedSupportInfo);
  }
  if (std::strcmp(procName, "SendASPI32Command") == 0 &&
      aspiState_ != AspiState::MissingSendCommand) {
    return reinterpret_cast<FARPROC>(&ExportedSendCommand);
  }
  return nullptr;
}

bool SimPc::FreeLibrary(HMODULE module) {
  if (module != kAspiModule || loadedModules_.load() <= 0) return false;
  --loadedModules_;
  return true;
}

int SimPc::AspiAdapterCount() const {
  if (aspiAdapterCount_ >= 0) return aspiAdapterCount_;
  int count = 0;
  for (const SimDevice& d : devices_) {
    if (d.aspiVisible) count = std::max(count, d.port + 1);
  }
  return std::max(count, 1);
}

std::uint32_t SimPc::AspiSupportInfo() {
  if (aspiState_ == AspiState::NotReady) return static_cast<std::uint32_t>(SS_NO_ADAPTERS) << 8;
  return (static_cast<std::uint32_t>(SS_COMP) << 8) |
         static_cast<std::uint32_t>(AspiAdapterCount() & 0xFF);
}

int SimPc::DeviceAt(std::uint8_t adapter, std::uint8_t target, std::uint8_t lun) const {
  for (std::size_t i = 0; i < devices_.size(); ++i) {
    const SimDevice& d = devices_[i];
    if (d.aspiVisible && d.port == adapter && d.target == target && d.lun == lun &&
        DevicePresent(static_cast<int>(i))) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

std::uint32_t SimPc::AspiSendCommand(void* srb) {
  if (srb == nullptr) return SS_ERR;
  auto* header = static_cast<std::uint8_t*>(srb);
  const std::uint8_t command = header[0];
  const int adapters = AspiAdapterCount();

  if (command == SC_HA_INQUIRY) {
    auto* inquiry = static_cast<SRB_HAInquiry*>(srb);
    const int ha = inquiry->SRB_HaId;
    if (ha >= adapters || (aspiInquiryFailsFrom_ >= 0 && ha >= aspiInquiryFailsFrom_)) {
      StoreStatus(inquiry->SRB_Status, SS_INVALID_HA);
      return SS_INVALID_HA;
    }
    inquiry->HA_Count = static_cast<std::uint8_t>(adapters);
    inquiry->HA_SCSI_ID = 7;
    std::memcpy(inquiry->HA_ManagerId, "ASPI for WIN32  ", 16);
    std::memcpy(inquiry->HA_Identifier, "ZELTA SIM IDE   ", 16);
    StoreStatus(inquiry->SRB_Status, SS_COMP);
    return SS_COMP;
  }

  if (command == SC_GET_DEV_TYPE) {
    auto* block = static_cast<SRB_GDEVBlock*>(srb);
    if (block->SRB_HaId >= adapters) {
      StoreStatus(block->SRB_Status, SS_INVALID_HA);
      return SS_INVALID_HA;
    }
    const int device = DeviceAt(block->SRB_HaId, block->SRB_Target, block->SRB_Lun);
    if (device < 0) {
      StoreStatus(block->SRB_Status, SS_NO_DEVICE);
      return SS_NO_DEVICE;
    }
    block->SRB_DeviceType = devices_[static_cast<std::size_t>(device)].aspiDeviceType;
    StoreStatus(block->SRB_Status, SS_COMP);
    return SS_COMP;
  }

  if (command == SC_EXEC_SCSI_CMD) {
    auto* exec = static_cast<SRB_ExecSCSICmd*>(srb);
    const int device = DeviceAt(exec->SRB_HaId, exec->SRB_Target, exec->SRB_Lun);
    StoreStatus(exec->SRB_Status, SS_PENDING);
    if (aspiCompletion_ == AspiCompletion::Immediate) {
      CompleteAspi(exec, device);
      return std::atomic_ref<std::uint8_t>(exec->SRB_Status).load();
    }
    std::lock_guard lock(mutex_);
    workers_.emplace_back([this, exec, device, lane = threadLane] {
      // The work is done for the sender: its time passes on the sender's line.
      threadLane = lane;
      // Long enough that the sender is already waiting or polling when the answer lands.
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      CompleteAspi(exec, device);
    });
    return SS_PENDING;
  }

  StoreStatus(header[1], SS_ERR);
  return SS_ERR;
}

void SimPc::CompleteAspi(SRB_ExecSCSICmd* exec, int device) {
  DriveAnswer answer;
  if (device < 0) {
    answer = DriveAnswer::TransportFailure();
  } else {
    DriveRequest request;
    std::copy_n(exec->CDBByte, 16, request.cdb.begin());
    request.cdbLength = exec->SRB_CDBLen;
    const std::uint8_t dir = exec->SRB_Flags & (SRB_DIR_IN | SRB_DIR_OUT);
    request.direction = dir == SRB_DIR_IN    ? Direction::In
                        : dir == SRB_DIR_OUT ? Direction::Out
                                             : Direction::None;
    request.data = request.direction == Direction::None ? nullptr : exec->SRB_BufPointer;
    request.length = request.data == nullptr ? 0 : exec->SRB_BufLen;
    request.lun = exec->SRB_Lun;
    answer = RunCommand(device, true, request);
  }
  if (answer.hang) return;  // the request stays pending for good

  std::uint8_t status = SS_COMP;
  if (!answer.carriedOut) {
    exec->SRB_HaStat = 0x11;  // selection time-out
    status = SS_ERR;
  } else if (!answer.IsGood()) {
    exec->SRB_TargStat = answer.Status();
    if (answer.CheckCondition()) {
      const std::size_t n =
          std::min<std::size_t>({static_cast<std::size_t>(exec->SRB_SenseLen),
                                 sizeof exec->SenseArea, answer.sense.size(), answer.senseLength});
      std::memcpy(exec->SenseArea, answer.sense.data(), n);
    }
    status = SS_ERR;
  }
  HANDLE post = exec->SRB_PostProc;
  const bool notify = (exec->SRB_Flags & SRB_EVENT_NOTIFY) != 0;
  // Copy what we need first: once the status is set the sender may reuse the request.
  StoreStatus(exec->SRB_Status, status);
  if (notify && post != nullptr) {
    if (std::shared_ptr<Event> event = FindEvent(post)) {
      std::lock_guard lock(event->mutex);
      event->state = true;
      event->signalled.notify_all();
    }
  }
}

// ---- Events ----------------------------------------------------------------------------------

HANDLE SimPc::CreateEventA(void* /*securityAttributes*/, bool manualReset, bool initialState,
                           const char* /*name*/) {
  if (eventsFail_) return nullptr;
  auto event = std::make_shared<Event>();
  event->manualReset = manualReset;
  event->state = initialState;
  std::lock_guard lock(mutex_);
  HANDLE handle = NewHandle();
  events_[Key(handle)] = std::move(event);
  return handle;
}

std::shared_ptr<SimPc::Event> SimPc::FindEvent(HANDLE handle) const {
  std::lock_guard lock(mutex_);
  auto it = events_.find(Key(handle));
  return it == events_.end() ? nullptr : it->second;
}

std::uint32_t SimPc::WaitForSingleObject(HANDLE handle, std::uint32_t milliseconds) {
  std::shared_ptr<Event> event = FindEvent(handle);
  if (!event) return WAIT_FAILED;
  std::unique_lock lock(event->mutex);
  auto ready = [&] { return event->state; };
  bool signalled = false;
  if (clockMode_ == ClockMode::Virtual) {
    // Completions come from real threads within milliseconds; past that, virtual time runs out.
    signalled = event->signalled.wait_for(lock, std::chrono::milliseconds(500), ready);
    // A wait that runs out returns a tick after its limit, as a real one does.
    if (!signalled && milliseconds != INFINITE) Advance(milliseconds / 1000.0 + 0.001);
  } else if (milliseconds == INFINITE) {
    event->signalled.wait(lock, ready);
    signalled = true;
  } else {
    signalled = event->signalled.wait_for(lock, std::chrono::milliseconds(milliseconds), ready);
  }
  if (!signalled) return WAIT_TIMEOUT;
  if (!event->manualReset) event->state = false;
  return WAIT_OBJECT_0;
}

// ---- Registry --------------------------------------------------------------------------------

std::int32_t SimPc::RegOpenKeyExA(HKEY key, const char* subKey, std::uint32_t /*options*/,
                                  std::uint32_t samDesired, HKEY* result) {
  return registry_.OpenKey(key, subKey, samDesired, result);
}

std::int32_t SimPc::RegQueryValueExA(HKEY key, const char* valueName, std::uint32_t* /*reserved*/,
                                     std::uint32_t* type, std::uint8_t* data,
                                     std::uint32_t* dataSize) {
  return registry_.QueryValue(key, valueName, type, data, dataSize);
}

std::int32_t SimPc::RegCreateKeyA(HKEY key, const char* subKey, HKEY* result) {
  return registry_.CreateKey(key, subKey, result);
}

std::int32_t SimPc::RegSetValueExA(HKEY key, const char* valueName, std::uint32_t /*reserved*/,
                                   std::uint32_t type, const std::uint8_t* data,
                                   std::uint32_t dataSize) {
  return registry_.SetValue(key, valueName, type, data, dataSize);
}

std::int32_t SimPc::RegCloseKey(HKEY key) {
  return registry_.CloseKey(key);
}

// ---- Log -------------------------------------------------------------------------------------

std::vector<CommandLogEntry> SimPc::CommandLog() const {
  std::lock_guard lock(mutex_);
  return commandLog_;
}

void SimPc::ClearCommandLog() {
  std::lock_guard lock(mutex_);
  commandLog_.clear();
}

void SimPc::SetCommandObserver(
    std::function<void(const CommandLogEntry&, const DriveAnswer&)> observer) {
  std::lock_guard lock(mutex_);
  observer_ = std::move(observer);
}

}  // namespace zelta::sim
