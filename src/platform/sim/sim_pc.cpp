/*
 * Plays the part of Windows for code that talks to CD-ROM drives, answering version, timer, drive
 * letter, heap, device, event and registry calls from state held in memory. A caller opens a
 * device by its letter and sends commands on the handle through DeviceIoControl; RunCommand takes
 * them to the drive, logs them and lets their time pass, and SendToDevice uses the same path. The
 * handle and event maps, the log and the observer are guarded by mutex_, and a mutex per drive
 * keeps its commands apart. Letters and devices are read without a lock, so they have to be set up
 * before other threads use the PC.
 */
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

// A fixed token that is not dereferenced: HeapAlloc and HeapFree just compare against it, and the
// memory itself comes from the C runtime.
HANDLE const kProcessHeap =
    reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(0x4EA90000));  // NOLINT

std::uintptr_t Key(HANDLE handle) {
  return reinterpret_cast<std::uintptr_t>(handle);
}

}  // namespace

SimPc::SimPc() = default;

SimPc::~SimPc() = default;

void SimPc::SetFamily(Family family) {
  family_ = family;
}

// Adding a letter again replaces its type instead of listing it twice. The list stays sorted,
// which gives GetLogicalDriveStringsA its alphabetical order. The cast to unsigned char matters
// because toupper is undefined for negative values.
void SimPc::AddLetter(char letter, std::uint32_t driveType) {
  letter = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  letters_.erase(std::remove_if(letters_.begin(), letters_.end(),
                                [letter](const Letter& l) { return l.letter == letter; }),
                 letters_.end());
  letters_.push_back({letter, driveType});
  std::sort(letters_.begin(), letters_.end(),
            [](const Letter& a, const Letter& b) { return a.letter < b.letter; });
}

// The returned index addresses devices_, driveMutexes_ and poweredSpan_ alike, so the three must
// grow together. The letter is stored in upper case because CreateFileA compares it with an
// upper-cased one.
int SimPc::AddDevice(SimDevice device) {
  if (device.letter != 0) {
    device.letter = static_cast<char>(std::toupper(static_cast<unsigned char>(device.letter)));
    AddLetter(device.letter, DRIVE_CDROM);
  }
  devices_.push_back(std::move(device));
  // Held by pointer because a std::mutex cannot be moved when the vector grows.
  driveMutexes_.push_back(std::make_unique<std::mutex>());
  // -1 matches no span, so the first command to a drive with a plug script counts as a fresh start
  // in PowerOnIfReplugged.
  poweredSpan_.push_back(-1);
  return static_cast<int>(devices_.size()) - 1;
}

// ---- Time ------------------------------------------------------------------------------------

void SimPc::SessionThreadStarted(std::int64_t origin) {
  clock_.ThreadStarted(origin);
}

void SimPc::SessionThreadEnded() {
  clock_.ThreadEnded();
}

// The caller must set dwOSVersionInfoSize to exactly the size of this structure; a larger variant
// is refused too.
bool SimPc::GetVersionExA(OSVERSIONINFOA* info) {
  if (versionProbeFails_ || info == nullptr ||
      info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOA)) {
    return false;
  }
  // Clears what follows the leading size field, which stays as the caller set it.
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
  return clock_.Frequency(frequency);
}

bool SimPc::QueryPerformanceCounter(std::int64_t* count) {
  return clock_.Counter(count);
}

// Meaningful only right after a call that failed: successful calls do not reset it, and
// DeviceIoControl stores a provisional error even on its way to success.
std::uint32_t SimPc::GetLastError() {
  return lastError;
}

void SimPc::Sleep(std::uint32_t milliseconds) {
  ++sleepCalls_;
  clock_.PassTime(milliseconds / 1000.0);
}

// ---- Drive letters and heap ------------------------------------------------------------------

std::uint32_t SimPc::GetLogicalDriveStringsA(std::uint32_t bufferLength, char* buffer) {
  // Builds the list as Windows lays it out: four characters a letter, the last a null, and one
  // more null at the end. With C and D present the list is 8 characters and needs a buffer of 9.
  std::string list;
  for (const Letter& l : letters_) {
    if (!LetterPresent(l.letter)) continue;
    list += l.letter;
    list += ":\\";
    list += '\0';
  }
  if (list.empty()) return 0;
  const auto needed = static_cast<std::uint32_t>(list.size() + 1);
  // A result larger than bufferLength tells the caller that nothing was written and how much room
  // to provide. In the example above, a buffer of 8 returns 9, while a buffer of 9 is filled and
  // returns 8, the count without the final null.
  if (buffer == nullptr || bufferLength < needed) return needed;
  std::memcpy(buffer, list.data(), list.size());
  buffer[list.size()] = '\0';
  return static_cast<std::uint32_t>(list.size());
}

std::uint32_t SimPc::GetDriveTypeA(const char* rootPathName) {
  // The order of the tests keeps an empty string from being read past its end. What follows the
  // colon is not looked at, so "d:" and "D:\" give the same answer.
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
  // malloc and calloc may return null for zero bytes, which the caller would take for a failed
  // allocation.
  if (bytes == 0) bytes = 1;
  return (flags & HEAP_ZERO_MEMORY) != 0 ? std::calloc(bytes, 1) : std::malloc(bytes);
}

// A null pointer is accepted and reported as freed, since free ignores it.
bool SimPc::HeapFree(HANDLE heap, std::uint32_t /*flags*/, void* memory) {
  if (heap != kProcessHeap) return false;
  std::free(memory);
  return true;
}

// ---- Devices ---------------------------------------------------------------------------------

HANDLE SimPc::NewHandle() {
  // Gives 0x400, 0x404 and so on, without reuse. Callers hold mutex_, as the counter is a plain
  // integer. Devices and events draw from the same sequence, so a value is never in both maps,
  // which CloseHandle relies on.
  return reinterpret_cast<HANDLE>(nextHandle_++ * 4);  // NOLINT(performance-no-int-to-ptr)
}

HANDLE SimPc::CreateFileA(const char* fileName, std::uint32_t /*desiredAccess*/,
                          std::uint32_t /*shareMode*/, void* /*securityAttributes*/,
                          std::uint32_t creationDisposition, std::uint32_t /*flagsAndAttributes*/,
                          HANDLE /*templateFile*/) {
  if (fileName == nullptr || creationDisposition != OPEN_EXISTING) return INVALID_HANDLE_VALUE;
  // Takes only the six-character device form, such as \\.\D:, with the letter at index 4 and the
  // colon at index 5. The length is tested first, so the fixed indexes are within the string. A
  // device stored with letter 0 can never match.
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
      // Remembers which plugged span the handle belongs to, so that DeviceIoControl can tell a
      // device that went away and came back from the one opened here.
      handleSpans_[Key(handle)] = SpanAt(static_cast<int>(i), clock_.NowNs());
      return handle;
    }
  }
  return INVALID_HANDLE_VALUE;
}

bool SimPc::CloseHandle(HANDLE object) {
  std::lock_guard lock(mutex_);
  // Both maps hold an entry for a device handle and must lose it together. A handle that is not a
  // device is then tried as an event; an unknown one returns false.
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

// Carries one command to the drive and returns its answer after the busy time has passed. For a
// hanging drive no time passes here: the caller has to spend its own timeout, as DeviceIoControl
// does.
DriveAnswer SimPc::RunCommand(int device, bool viaAspi, DriveRequest& request) {
  DriveAnswer answer;
  CommandLogEntry entry;
  entry.device = device;
  entry.viaAspi = viaAspi;
  std::copy_n(request.cdb.begin(), 12, entry.cdb.begin());
  entry.direction = request.direction;
  entry.length = request.length;
  {
    // Held just for the drive's own work, so logging, the observer and the busy time do not block
    // it. The time is read after the lock is won, and the power-on check comes before Execute so
    // that a replugged drive starts up before it sees the command.
    std::lock_guard drive(*driveMutexes_.at(static_cast<std::size_t>(device)));
    request.now = Now();
    PowerOnIfReplugged(device);
    const auto& target = devices_.at(static_cast<std::size_t>(device)).drive;
    answer = target ? target->Execute(request) : DriveAnswer::TransportFailure();
  }
  // The count handed back never exceeds what the host asked for. It becomes 0 for a command
  // without data, and for an answer that is neither good nor a check condition; a check condition
  // keeps its partial count.
  answer.transferred = std::min(answer.transferred, request.length);
  if (request.direction == Direction::None || answer.CheckCondition()) {
    answer.transferred = request.direction == Direction::None ? 0 : answer.transferred;
  }
  if (!answer.IsGood() && !answer.CheckCondition()) answer.transferred = 0;
  std::function<void(const CommandLogEntry&, const DriveAnswer&)> observer;
  {
    std::lock_guard lock(mutex_);
    if (commandLog_.size() == kCommandLogWindow) commandLog_.pop_front();
    commandLog_.push_back(entry);
    ++commandCount_;
    // Copied under the lock but called after it is released, because an observer that reads
    // CommandLog or CommandCount would otherwise deadlock on mutex_.
    observer = observer_;
  }
  if (observer) observer(entry, answer);
  // Comes after the observer, which therefore sees the clock before the command's busy time is
  // added.
  if (!answer.hang) clock_.PassTime(answer.seconds);
  return answer;
}

// Resolves the handle, checks that its device is still the one that was opened, then answers the
// address query or runs a pass-through command. A true result means the request was carried out,
// not that the drive was content: a check condition also returns true, with the status and sense
// data in the record.
bool SimPc::DeviceIoControl(HANDLE device, std::uint32_t ioControlCode, void* inBuffer,
                            std::uint32_t inBufferSize, void* outBuffer,
                            std::uint32_t outBufferSize, std::uint32_t* bytesReturned,
                            void* /*overlapped*/) {
  int index = -1;
  int span = 0;
  {
    // Released before RunCommand, which locks mutex_ itself; the mutex is not recursive.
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
  // A handle opened in span 0 fails while the drive is out (-1) and also once it is back in span
  // 1.
  if (SpanAt(index, clock_.NowNs()) != span) {
    // The handle outlived its device, which may be back by now, but as a new one.
    lastError = ERROR_DEVICE_NOT_CONNECTED;
    return false;
  }

  if (ioControlCode == IOCTL_SCSI_GET_ADDRESS) {
    if (outBuffer == nullptr || outBufferSize < sizeof(SCSI_ADDRESS)) return false;
    if (dev.address == AddressMode::Fails) return false;
    SCSI_ADDRESS address{};
    // In ZeroLength mode the record goes out as zeros and the call still succeeds, so the caller
    // has to look at Length.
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

  // Set in advance for the refusals below; a hang or a failed transport overwrites it later.
  lastError = ERROR_INVALID_PARAMETER;
  if (ioControlCode != IOCTL_SCSI_PASS_THROUGH_DIRECT) return false;
  // The system checks the record before it touches the device.
  if (inBuffer == nullptr || outBuffer == nullptr || inBuffer != outBuffer ||
      inBufferSize < sizeof(SCSI_PASS_THROUGH_DIRECT) || outBufferSize < inBufferSize) {
    return false;
  }
  auto* block = static_cast<std::uint8_t*>(inBuffer);
  SCSI_PASS_THROUGH_DIRECT spt;
  // Works on a local copy, which spares the caller's buffer any alignment demand. The changed
  // fields reach the caller only through the copy back at the end, so a failed command leaves the
  // record as it was.
  std::memcpy(&spt, block, sizeof spt);
  // The sum is made in 64 bits because a 32-bit one could wrap: offset 0xFFFFFFF8 plus 18 would
  // come to 10 and pass. The copy of the sense data below depends on this check to stay inside the
  // buffer.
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
  // Without a data pointer the length is forced to 0, also for an unspecified direction where the
  // record gave a length, so the drive is never offered bytes that have no buffer.
  request.length = request.data == nullptr ? 0 : spt.DataTransferLength;
  request.lun = spt.Lun;

  DriveAnswer answer = RunCommand(index, false, request);
  if (answer.hang) {
    // RunCommand let no time pass for a hang, so the timeout is spent here, with a second on top:
    // a TimeOutValue of 10 costs 11 seconds.
    clock_.PassTime(spt.TimeOutValue + 1.0);
    lastError = answer.systemError != 0 ? answer.systemError : ERROR_SEM_TIMEOUT;
    return false;
  }
  if (!answer.carriedOut) {
    lastError = answer.systemError != 0 ? answer.systemError : ERROR_IO_DEVICE;
    return false;
  }

  spt.ScsiStatus = answer.Status();
  spt.DataTransferLength = answer.transferred;
  // The smallest of the caller's room, what the drive supplied and what the array holds: room for
  // 32 bytes and 18 supplied copies 18.
  const std::size_t senseBytes =
      std::min<std::size_t>({spt.SenseInfoLength, answer.senseLength, answer.sense.size()});
  if (answer.CheckCondition()) {
    std::memcpy(block + spt.SenseInfoOffset, answer.sense.data(), senseBytes);
    spt.SenseInfoLength = static_cast<std::uint8_t>(senseBytes);
  } else {
    // Tells the caller that no sense data came, so old bytes in its buffer are not taken for this
    // command's.
    spt.SenseInfoLength = 0;
  }
  std::memcpy(block, &spt, sizeof spt);
  if (bytesReturned != nullptr) *bytesReturned = inBufferSize;
  return true;
}

// ---- ASPI ------------------------------------------------------------------------------------

HMODULE SimPc::LoadLibraryA(const char* fileName) {
  // Counts attempts, including those that fail to load.
  ++loadLibraryCalls_;
  return aspi_.Load(fileName);
}

FARPROC SimPc::GetProcAddress(HMODULE module, const char* procName) {
  return aspi_.Export(module, procName);
}

bool SimPc::FreeLibrary(HMODULE module) {
  return aspi_.Free(module);
}

// ---- Events ----------------------------------------------------------------------------------

HANDLE SimPc::CreateEventA(void* /*securityAttributes*/, bool manualReset, bool initialState,
                           const char* /*name*/) {
  // Event names are ignored, so two calls with the same name give two separate events.
  if (eventsFail_) return nullptr;
  auto event = std::make_shared<Event>();
  event->manualReset = manualReset;
  event->state = initialState;
  std::lock_guard lock(mutex_);
  HANDLE handle = NewHandle();
  events_[Key(handle)] = std::move(event);
  return handle;
}

// Returns shared ownership, so a thread still waiting keeps the event alive if the handle is
// closed meanwhile. mutex_ is released on return, before the event's own mutex is taken, so a long
// wait does not hold up the rest of the PC.
std::shared_ptr<SimPc::Event> SimPc::FindEvent(HANDLE handle) const {
  std::lock_guard lock(mutex_);
  auto it = events_.find(Key(handle));
  return it == events_.end() ? nullptr : it->second;
}

// An unknown or closed handle is ignored. Waking everyone also suits an auto-reset event: the
// first waiter to get the lock clears the state, and the others find it false and go on waiting.
void SimPc::SignalEvent(HANDLE handle) {
  if (std::shared_ptr<Event> event = FindEvent(handle)) {
    std::lock_guard lock(event->mutex);
    event->state = true;
    event->signalled.notify_all();
  }
}

std::uint32_t SimPc::WaitForSingleObject(HANDLE handle, std::uint32_t milliseconds) {
  std::shared_ptr<Event> event = FindEvent(handle);
  if (!event) return WAIT_FAILED;
  std::unique_lock lock(event->mutex);
  auto ready = [&] { return event->state; };
  bool signalled = false;
  if (clock_.Mode() == ClockMode::Virtual) {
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
  // Still under the event's lock, so one signal of an auto-reset event releases a single waiter.
  if (!event->manualReset) event->state = false;
  return WAIT_OBJECT_0;
}

// ---- Registry --------------------------------------------------------------------------------

std::int32_t SimPc::RegOpenKeyExA(HKEY key, const char* subKey, std::uint32_t /*options*/,
                                  std::uint32_t samDesired, HKEY* result) {
  // The registry calls hand back their status as the return value and leave lastError alone.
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
  // A copy, so the caller can walk it while drives go on receiving commands.
  return {commandLog_.begin(), commandLog_.end()};
}

std::uint64_t SimPc::CommandCount() const {
  std::lock_guard lock(mutex_);
  return commandCount_;
}

// Empties the window but leaves commandCount_ running.
void SimPc::ClearCommandLog() {
  std::lock_guard lock(mutex_);
  commandLog_.clear();
}

// An empty function turns observing off. A command that has already copied the old observer may
// still call it after this returns, so whatever it refers to must outlive commands under way.
// Different drives work at the same time, so the observer can be called from several threads at
// once.
void SimPc::SetCommandObserver(
    std::function<void(const CommandLogEntry&, const DriveAnswer&)> observer) {
  std::lock_guard lock(mutex_);
  observer_ = std::move(observer);
}

}  // namespace zelta::sim
