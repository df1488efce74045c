/*
 * Answers Windows-style calls for drives, heap, clock and registry with Linux means. A listing of
 * the optical devices gives each one a letter by its position, CreateFileA turns such a letter
 * into a descriptor kept in a handle table, and DeviceIoControl finds the descriptor there and
 * picks the answer by control code. The device list, the handle table and the record of refused
 * opens are shared between threads under one mutex, which is released before the kernel is asked
 * to open, close or command a drive. Failed opens are remembered by device name, and the access
 * advice is built from them. Registry calls go to a settings file object.
 */
#include "platform/linux/linux_platform.h"

#include <fcntl.h>
#include <scsi/scsi.h>
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <utility>

#include "platform/linux/access_advice.h"
#include "platform/linux/sg_pass_through.h"
#include "platform/linux/uevent_watch.h"
#include "platform/storage_property.h"
#include "platform/system_error.h"

namespace zelta::linux_os {

namespace {

// A token, not an address: the heap calls compare a handle with it and never dereference it.
HANDLE const kProcessHeap =
    reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(0x4EA90000));  // NOLINT

constexpr char kFirstOpticalLetter = 'D';
// D to Z: 90 - 68 + 1 = 23 letters.
constexpr std::size_t kMaxOpticalLetters = 'Z' - kFirstOpticalLetter + 1;

std::uintptr_t Key(HANDLE handle) {
  return reinterpret_cast<std::uintptr_t>(handle);
}

// The letter of "X:..." in upper case, or 0.
char LetterOf(const char* text) {
  // The tests run left to right, so text[1] is read only after text[0] proved to be a letter, and
  // an empty text is not read past its end. The cast matters because isalpha is undefined for
  // negative char values.
  if (text == nullptr || std::isalpha(static_cast<unsigned char>(text[0])) == 0 || text[1] != ':') {
    return 0;
  }
  return static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
}

// Per thread, as the system's own last error is.
thread_local std::uint32_t lastError = 0;

// Names the group that owns a device node, for the advice given after a refused open. A group
// without a name appears as its number, and a node that cannot be examined gives an empty text.
std::string GroupText(KernelCalls& kernel, const std::string& path) {
  struct stat info {};
  if (kernel.Stat(path, &info) != 0) return {};
  std::string name = kernel.GroupName(info.st_gid);
  return name.empty() ? std::to_string(info.st_gid) : name;
}

}  // namespace

LinuxPlatform::LinuxPlatform() : LinuxPlatform(LinuxPlatformOptions{}) {}

LinuxPlatform::LinuxPlatform(std::string settingsPath)
    : LinuxPlatform(LinuxPlatformOptions{.settingsPath = std::move(settingsPath)}) {}

namespace {

// The settings file, or none; a program without a folder of the user's own for its settings
// says so once, and keeps them in memory, as it does for a file it cannot read.
std::unique_ptr<FileRegistry> OpenSettings(std::string path) {
  // The default location is looked up only when the caller named no file.
  if (path.empty()) {
    std::string problem;
    path = FileRegistry::DefaultPath(&problem);
    if (!problem.empty()) std::fprintf(stderr, "zelta: %s\n", problem.c_str());
  }
  auto registry = std::make_unique<FileRegistry>(std::move(path));
  // A load problem is reported but does not stop the start: the registry object is returned either
  // way, so registry_ is never null.
  if (!registry->LoadProblem().empty()) {
    std::fprintf(stderr, "zelta: %s\n", registry->LoadProblem().c_str());
  }
  return registry;
}

}  // namespace

// A kernel passed in the options is used by reference, not copied, and the destructor still calls
// it, so it must outlive this object.
LinuxPlatform::LinuxPlatform(LinuxPlatformOptions options)
    : registry_(OpenSettings(std::move(options.settingsPath))),
      sysfsRoot_(std::move(options.sysfsRoot)),
      devRoot_(std::move(options.devRoot)),
      kernel_(options.kernel != nullptr ? *options.kernel : RealKernel()),
      helperPath_(std::move(options.helperPath)),
      helperGroup_(std::move(options.helperGroup)),
      holdsRawio_(std::move(options.holdsRawio)) {}

// Closes the descriptors of handles that were never closed. It takes no lock, so no other thread
// may still be using the object.
LinuxPlatform::~LinuxPlatform() {
  for (const auto& [key, device] : handles_) kernel_.Close(device.fd);
}

bool LinuxPlatform::GetVersionExA(OSVERSIONINFOA* info) {
  // The caller must fill in the size field first, as on Windows; any other size is refused before
  // a byte is written.
  if (info == nullptr || info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOA)) return false;
  // Clears everything behind the size field, which keeps the caller's value.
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

// ---- Drive letters ---------------------------------------------------------------------------

const std::vector<std::string>& LinuxPlatform::Devices() {
  // Call with mutex_ held, and use the returned reference only while holding it: a new listing
  // replaces the vector's contents. The scan runs once and is then reused, until
  // GetLogicalDriveStringsA clears listed_.
  if (!listed_) {
    devices_ = ListOpticalDevices(sysfsRoot_);
    // Devices beyond the 23rd are dropped, or their letters would run past Z.
    if (devices_.size() > kMaxOpticalLetters) devices_.resize(kMaxOpticalLetters);
    listed_ = true;
  }
  return devices_;
}

std::uint32_t LinuxPlatform::GetLogicalDriveStringsA(std::uint32_t bufferLength, char* buffer) {
  // The explicit length keeps the terminating NUL inside the string; without it the text would end
  // at the backslash.
  std::string list("C:\\\0", 4);  // the system disk
  {
    std::lock_guard lock(mutex_);
    // Asking for the drive strings is what forces a fresh scan. The other calls reuse its result,
    // so a letter keeps meaning the same device until the next listing.
    listed_ = false;
    const std::vector<std::string>& devices = Devices();
    for (std::size_t i = 0; i < devices.size(); ++i) {
      list += static_cast<char>(kFirstOpticalLetter + i);
      list.append(":\\\0", 3);
    }
  }
  // One more byte for the NUL that ends the whole list. With two optical drives the list is 3 * 4
  // = 12 bytes and 13 are needed: a buffer that is too small gets 13 back and stays untouched, a
  // successful call returns 12.
  const auto needed = static_cast<std::uint32_t>(list.size() + 1);
  if (buffer == nullptr || bufferLength < needed) return needed;
  std::memcpy(buffer, list.data(), list.size());
  buffer[list.size()] = '\0';
  return static_cast<std::uint32_t>(list.size());
}

std::uint32_t LinuxPlatform::GetDriveTypeA(const char* rootPathName) {
  const char letter = LetterOf(rootPathName);
  if (letter == 'C') return DRIVE_FIXED;
  std::lock_guard lock(mutex_);
  // LetterOf gives 0 for a malformed path, which fails this first test just as A and B do, so the
  // subtraction cannot go negative.
  if (letter >= kFirstOpticalLetter &&
      static_cast<std::size_t>(letter - kFirstOpticalLetter) < Devices().size()) {
    return DRIVE_CDROM;
  }
  return DRIVE_NO_ROOT_DIR;
}

HANDLE LinuxPlatform::GetProcessHeap() {
  return kProcessHeap;
}

void* LinuxPlatform::HeapAlloc(HANDLE heap, std::uint32_t flags, std::size_t bytes) {
  if (heap != kProcessHeap) return nullptr;
  // malloc(0) may return null, which the caller would take for a lack of memory.
  if (bytes == 0) bytes = 1;
  return (flags & HEAP_ZERO_MEMORY) != 0 ? std::calloc(bytes, 1) : std::malloc(bytes);
}

bool LinuxPlatform::HeapFree(HANDLE heap, std::uint32_t /*flags*/, void* memory) {
  if (heap != kProcessHeap) return false;
  std::free(memory);
  return true;
}

// ---- Devices ---------------------------------------------------------------------------------

HANDLE LinuxPlatform::CreateFileA(const char* fileName, std::uint32_t desiredAccess,
                                  std::uint32_t /*shareMode*/, void* /*securityAttributes*/,
                                  std::uint32_t creationDisposition,
                                  std::uint32_t /*flagsAndAttributes*/, HANDLE /*templateFile*/) {
  // Only the device paths of drive letters, "\\.\D:", open here.
  if (fileName == nullptr || creationDisposition != OPEN_EXISTING || std::strlen(fileName) != 6 ||
      std::strncmp(fileName, "\\\\.\\", 4) != 0) {
    // The six characters are the four of the prefix, the letter and the colon; a trailing
    // backslash or a file path ends here.
    return INVALID_HANDLE_VALUE;
  }
  const char letter = LetterOf(fileName + 4);
  std::string name;
  {
    std::lock_guard lock(mutex_);
    const std::vector<std::string>& devices = Devices();
    if (letter < kFirstOpticalLetter ||
        static_cast<std::size_t>(letter - kFirstOpticalLetter) >= devices.size()) {
      return INVALID_HANDLE_VALUE;
    }
    // Copied, since a listing on another thread may rebuild the vector once the lock is gone.
    name = devices[static_cast<std::size_t>(letter - kFirstOpticalLetter)];
  }
  const std::string path = devRoot_ + "/" + name;
  // O_NONBLOCK: without it the open waits for, and fails without, a medium.
  const int access = (desiredAccess & GENERIC_WRITE) != 0 ? O_RDWR : O_RDONLY;
  // O_CLOEXEC keeps the descriptor from passing to a program that this process starts.
  const int fd = kernel_.Open(path, access | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (fd == -EACCES || fd == -EPERM) {
      // The group is looked up before the lock is taken, so its system calls do not hold up other
      // threads. Other errors, such as a missing device, are not recorded, because the advice
      // concerns permissions only.
      std::string group = GroupText(kernel_, path);
      std::lock_guard lock(mutex_);
      refusedForPermission_[name] = std::move(group);
    }
    return INVALID_HANDLE_VALUE;
  }
  std::lock_guard lock(mutex_);
  // A drive that opens now is no longer refused, whatever an earlier attempt recorded.
  refusedForPermission_.erase(name);
  // Handles come from a counter, not from the descriptor, because the kernel soon reuses
  // descriptor numbers: a handle already closed then finds no entry instead of another drive. A
  // counter of 3 gives handle 12.
  const std::uintptr_t key = nextHandle_++ * 4;
  handles_[key] = OpenDevice{fd, name};
  return reinterpret_cast<HANDLE>(key);  // NOLINT(performance-no-int-to-ptr)
}

bool LinuxPlatform::CloseHandle(HANDLE object) {
  int fd = -1;
  {
    std::lock_guard lock(mutex_);
    auto it = handles_.find(Key(object));
    if (it == handles_.end()) return false;
    fd = it->second.fd;
    // The entry goes before the descriptor is closed, so a second CloseHandle finds nothing and
    // fails rather than closing a number that may belong to something else by then.
    handles_.erase(it);
  }
  return kernel_.Close(fd) == 0;
}

std::optional<ScsiAddress> LinuxPlatform::AddressOf(int fd, const std::string& name) {
  // dev_id packs target, lun, channel and host into one byte each, which is all SCSI_ADDRESS holds.
  int idLun[2] = {0, 0};
  if (kernel_.Ioctl(fd, SCSI_IOCTL_GET_IDLUN, idLun) == 0) {
    // For example 0x02010005 is target 5, lun 0, channel 1, host 2.
    const auto id = static_cast<std::uint32_t>(idLun[0]);
    ScsiAddress address;
    address.target = id & 0xFF;
    address.lun = (id >> 8) & 0xFF;
    address.channel = (id >> 16) & 0xFF;
    address.host = (id >> 24) & 0xFF;
    return address;
  }
  // When the ioctl fails, the address is taken from the target of the device's sysfs link instead;
  // without a readable link there is none.
  std::string link;
  if (kernel_.ReadLink(sysfsRoot_ + "/block/" + name + "/device", &link) != 0) return std::nullopt;
  return ParseAddressLink(link);
}

bool LinuxPlatform::DeviceIoControl(HANDLE device, std::uint32_t ioControlCode, void* inBuffer,
                                    std::uint32_t inBufferSize, void* outBuffer,
                                    std::uint32_t outBufferSize, std::uint32_t* bytesReturned,
                                    void* /*overlapped*/) {
  // Failures that return early then leave a count of 0, not the caller's old value.
  if (bytesReturned != nullptr) *bytesReturned = 0;
  OpenDevice open;
  {
    std::lock_guard lock(mutex_);
    auto it = handles_.find(Key(device));
    if (it == handles_.end()) {
      lastError = ERROR_INVALID_HANDLE;
      return false;
    }
    // Copied so that the mutex is not held during the request: a drive command can take long, and
    // other threads would wait for it.
    open = it->second;
  }

  if (ioControlCode == IOCTL_SCSI_GET_ADDRESS) {
    if (outBuffer == nullptr || outBufferSize < sizeof(SCSI_ADDRESS)) return false;
    const std::optional<ScsiAddress> found = AddressOf(open.fd, open.name);
    if (!found) return false;
    SCSI_ADDRESS address{};
    address.Length = sizeof(SCSI_ADDRESS);
    address.PortNumber = static_cast<std::uint8_t>(found->host);
    address.PathId = static_cast<std::uint8_t>(found->channel);
    address.TargetId = static_cast<std::uint8_t>(found->target);
    address.Lun = static_cast<std::uint8_t>(found->lun);
    // Built locally and copied as bytes, since the caller's buffer need not be aligned for the
    // structure.
    std::memcpy(outBuffer, &address, sizeof address);
    if (bytesReturned != nullptr) *bytesReturned = sizeof address;
    return true;
  }

  if (ioControlCode == IOCTL_STORAGE_QUERY_PROPERTY) {
    // Answered from the buffers and the bus found in sysfs; the open descriptor is not passed on,
    // so the drive itself is not asked.
    if (AnswerStorageQuery(inBuffer, inBufferSize, outBuffer, outBufferSize, bytesReturned,
                           StorageBusOf(sysfsRoot_, open.name))) {
      return true;
    }
    lastError = ERROR_INVALID_PARAMETER;
    return false;
  }

  if (ioControlCode == IOCTL_SCSI_PASS_THROUGH_DIRECT) {
    std::uint32_t error = 0;
    const PassThroughResult result =
        PassThrough(open, inBuffer, inBufferSize, outBuffer, outBufferSize, bytesReturned, &error);
    if (result == PassThroughResult::Done) return true;
    // Stored only on failure; a successful command leaves the thread's earlier error in place.
    lastError = error;
    return false;
  }
  // Control codes other than the three above are refused.
  lastError = ERROR_INVALID_PARAMETER;
  return false;
}

std::uint32_t LinuxPlatform::GetLastError() {
  return lastError;
}

// ---- What the operator can do ----------------------------------------------------------------

std::string LinuxPlatform::DriveAccessAdvice() const {
  std::vector<RefusedDevice> refused;
  {
    std::lock_guard lock(mutex_);
    // Without a listing, or with no drives in it, there is nothing to advise on.
    if (!listed_ || devices_.empty()) return {};
    for (const std::string& name : devices_) {
      auto it = refusedForPermission_.find(name);
      // One drive without a recorded refusal is enough to stay silent, even if it was never tried:
      // with D refused and E not yet opened, the result is empty.
      if (it == refusedForPermission_.end()) return {};  // some drive is within reach
      refused.push_back({devRoot_ + "/" + name, it->second});
    }
  }
  return linux_os::DeviceAccessAdvice(refused);
}

std::string LinuxPlatform::CommandRefusalAdvice(std::uint32_t error) const {
  // The kernel's command filter refuses the vendor commands to a process without CAP_SYS_RAWIO.
  if (error != ErrnoError(EPERM)) return {};
  // The helper's own explanation comes first; the general advice, which is given the program's
  // path, serves only when the helper has none.
  if (std::string advice = HelperRefusalAdvice(); !advice.empty()) return advice;
  std::string program;
  // A failed read must not leave part of a path in the advice.
  if (kernel_.ReadLink("/proc/self/exe", &program) != 0) program.clear();
  return linux_os::CommandRefusalAdvice(program);
}

// There is no ASPI layer on Linux.
HMODULE LinuxPlatform::LoadLibraryA(const char* /*fileName*/) {
  return nullptr;
}
FARPROC LinuxPlatform::GetProcAddress(HMODULE /*module*/, const char* /*procName*/) {
  return nullptr;
}
bool LinuxPlatform::FreeLibrary(HMODULE /*module*/) {
  return false;
}

// Events serve only ASPI completion; without ASPI none is ever needed.
HANDLE LinuxPlatform::CreateEventA(void* /*securityAttributes*/, bool /*manualReset*/,
                                   bool /*initialState*/, const char* /*name*/) {
  return nullptr;
}
std::uint32_t LinuxPlatform::WaitForSingleObject(HANDLE /*handle*/, std::uint32_t /*ms*/) {
  return WAIT_FAILED;
}

// ---- Registry --------------------------------------------------------------------------------

std::int32_t LinuxPlatform::RegOpenKeyExA(HKEY key, const char* subKey, std::uint32_t /*options*/,
                                          std::uint32_t samDesired, HKEY* result) {
  // This and the registry calls below hand their arguments to the settings object and return its
  // codes unchanged; the options and reserved parameters are ignored.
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

std::int32_t LinuxPlatform::RegCloseKey(HKEY key) {
  return registry_->CloseKey(key);
}

// ---- Drives coming and going ----------------------------------------------------------------

std::unique_ptr<DriveWatch> LinuxPlatform::WatchDrives() {
  // Each call makes a separate watch, which the caller owns.
  return std::make_unique<UeventWatch>(sysfsRoot_);
}

// Judges the code passed in; the parameter hides the thread's own lastError here.
bool LinuxPlatform::IsDeviceGoneError(std::uint32_t lastError) const {
  // SG_IO on a device the kernel has let go of; or the host adapter lost it (DID_NO_CONNECT).
  constexpr unsigned kDidNoConnect = 0x01;
  // The low byte is masked off before the comparison, so its value does not affect the match with
  // the host adapter's status.
  return lastError == ErrnoError(ENODEV) || lastError == ErrnoError(ENXIO) ||
         (lastError & ~0xFFu) == SgStatusError(kDidNoConnect, 0);
}

}  // namespace zelta::linux_os

namespace zelta {

Platform& NativePlatform() {
  // Built on the first call, which is when the settings are loaded and any problem with them is
  // printed. The language makes this initialization happen once even if several threads arrive
  // together.
  static linux_os::LinuxPlatform platform;
  return platform;
}

}  // namespace zelta
