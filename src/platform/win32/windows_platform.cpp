/*
 * Carries out the program's platform calls on the real Windows API, turning the types of records.h
 * into the system's and back. Most methods pass straight through; the values they exchange are
 * compared with the system's while compiling, so no translation is needed at run time. Two parts
 * add behaviour: library loading, which sends bare names to the system folder, and opening drives,
 * which records the letters refused for lack of rights. That record, guarded by mutex_, is what
 * DriveAccessAdvice later turns into a message for the user.
 */
#include "platform/win32/windows_platform.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstring>

#include "platform/records.h"

// windows.h defines macros and types under the names our records use (GENERIC_READ, HANDLE...).
// Our values are taken here, before it comes in; below this point a bare name is the system's.
namespace zelta::windows_os::ours {
using Handle = zelta::HANDLE;
using Key = zelta::HKEY;
using Farproc = zelta::FARPROC;
using VersionInfo = zelta::OSVERSIONINFOA;
inline Handle InvalidHandle() {
  return zelta::INVALID_HANDLE_VALUE;
}
constexpr std::uint32_t kIoctlPassThroughDirect = zelta::IOCTL_SCSI_PASS_THROUGH_DIRECT;
constexpr std::uint32_t kIoctlGetAddress = zelta::IOCTL_SCSI_GET_ADDRESS;
constexpr std::uint32_t kGenericRead = zelta::GENERIC_READ;
constexpr std::uint32_t kGenericWrite = zelta::GENERIC_WRITE;
constexpr std::uint32_t kFileShareRead = zelta::FILE_SHARE_READ;
constexpr std::uint32_t kFileShareWrite = zelta::FILE_SHARE_WRITE;
constexpr std::uint32_t kOpenExisting = zelta::OPEN_EXISTING;
// The assertions below go by position in this list, so the order here and there must stay the
// same.
constexpr std::uint32_t kDriveTypes[] = {
    zelta::DRIVE_UNKNOWN, zelta::DRIVE_NO_ROOT_DIR, zelta::DRIVE_REMOVABLE, zelta::DRIVE_FIXED,
    zelta::DRIVE_REMOTE,  zelta::DRIVE_CDROM,       zelta::DRIVE_RAMDISK};
constexpr std::uint32_t kDriveCdrom = zelta::DRIVE_CDROM;
constexpr std::uint32_t kPlatformWin32s = zelta::VER_PLATFORM_WIN32s;
constexpr std::uint32_t kPlatformWindows = zelta::VER_PLATFORM_WIN32_WINDOWS;
constexpr std::uint32_t kPlatformNt = zelta::VER_PLATFORM_WIN32_NT;
constexpr std::uint32_t kHeapZeroMemory = zelta::HEAP_ZERO_MEMORY;
constexpr std::uint32_t kWaitObject0 = zelta::WAIT_OBJECT_0;
constexpr std::uint32_t kWaitTimeout = zelta::WAIT_TIMEOUT;
constexpr std::uint32_t kWaitFailed = zelta::WAIT_FAILED;
constexpr std::uint32_t kInfinite = zelta::INFINITE;
constexpr std::uint32_t kKeyQueryValue = zelta::KEY_QUERY_VALUE;
constexpr std::uint32_t kKeySetValue = zelta::KEY_SET_VALUE;
constexpr std::uint32_t kKeyAllAccess = zelta::KEY_ALL_ACCESS;
constexpr std::uint32_t kRegNone = zelta::REG_NONE;
constexpr std::uint32_t kRegSz = zelta::REG_SZ;
constexpr std::uint32_t kRegBinary = zelta::REG_BINARY;
constexpr std::uint32_t kRegDword = zelta::REG_DWORD;
// Error codes are signed here because the registry calls return them as LONG; they are compared
// through Long below, the other values through Dword.
constexpr std::int32_t kErrorSuccess = zelta::ERROR_SUCCESS;
constexpr std::int32_t kErrorFileNotFound = zelta::ERROR_FILE_NOT_FOUND;
constexpr std::int32_t kErrorAccessDenied = zelta::ERROR_ACCESS_DENIED;
constexpr std::int32_t kErrorInvalidHandle = zelta::ERROR_INVALID_HANDLE;
constexpr std::int32_t kErrorWriteFault = zelta::ERROR_WRITE_FAULT;
constexpr std::int32_t kErrorMoreData = zelta::ERROR_MORE_DATA;
}  // namespace zelta::windows_os::ours

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <winioctl.h>

namespace zelta::windows_os {

namespace {

// DWORD is unsigned long, a type distinct from uint32_t though equally wide, and many of the
// system's macros are plain int. Converting them all here keeps the comparisons below between
// equal types.
constexpr std::uint32_t Dword(DWORD value) {
  return static_cast<std::uint32_t>(value);
}
constexpr std::int32_t Long(LONG value) {
  return static_cast<std::int32_t>(value);
}

// The records.h values are the system's: what the drive session sends is what the system reads.
static_assert(ours::kIoctlPassThroughDirect ==
              Dword(CTL_CODE(FILE_DEVICE_CONTROLLER, 0x0405, METHOD_BUFFERED,
                             FILE_READ_ACCESS | FILE_WRITE_ACCESS)));
// Spelled out with CTL_CODE because the headers included here do not define the SCSI codes. It
// packs the device type from bit 16, the access from bit 14, the function from bit 2 and the
// method below: 0x40000 + (0x406 << 2) = 0x41018.
static_assert(ours::kIoctlGetAddress ==
              Dword(CTL_CODE(FILE_DEVICE_CONTROLLER, 0x0406, METHOD_BUFFERED, FILE_ANY_ACCESS)));
static_assert(ours::kGenericRead == Dword(GENERIC_READ));
static_assert(ours::kGenericWrite == Dword(GENERIC_WRITE));
static_assert(ours::kFileShareRead == Dword(FILE_SHARE_READ));
static_assert(ours::kFileShareWrite == Dword(FILE_SHARE_WRITE));
static_assert(ours::kOpenExisting == Dword(OPEN_EXISTING));
static_assert(ours::kDriveTypes[0] == Dword(DRIVE_UNKNOWN));
static_assert(ours::kDriveTypes[1] == Dword(DRIVE_NO_ROOT_DIR));
static_assert(ours::kDriveTypes[2] == Dword(DRIVE_REMOVABLE));
static_assert(ours::kDriveTypes[3] == Dword(DRIVE_FIXED));
static_assert(ours::kDriveTypes[4] == Dword(DRIVE_REMOTE));
static_assert(ours::kDriveTypes[5] == Dword(DRIVE_CDROM));
static_assert(ours::kDriveTypes[6] == Dword(DRIVE_RAMDISK));
static_assert(ours::kPlatformWin32s == Dword(VER_PLATFORM_WIN32s));
static_assert(ours::kPlatformWindows == Dword(VER_PLATFORM_WIN32_WINDOWS));
static_assert(ours::kPlatformNt == Dword(VER_PLATFORM_WIN32_NT));
static_assert(ours::kHeapZeroMemory == Dword(HEAP_ZERO_MEMORY));
static_assert(ours::kWaitObject0 == Dword(WAIT_OBJECT_0));
static_assert(ours::kWaitTimeout == Dword(WAIT_TIMEOUT));
static_assert(ours::kWaitFailed == Dword(WAIT_FAILED));
static_assert(ours::kInfinite == Dword(INFINITE));
static_assert(ours::kKeyQueryValue == Dword(KEY_QUERY_VALUE));
static_assert(ours::kKeySetValue == Dword(KEY_SET_VALUE));
static_assert(ours::kKeyAllAccess == Dword(KEY_ALL_ACCESS));
static_assert(ours::kRegNone == Dword(REG_NONE));
static_assert(ours::kRegSz == Dword(REG_SZ));
static_assert(ours::kRegBinary == Dword(REG_BINARY));
static_assert(ours::kRegDword == Dword(REG_DWORD));
static_assert(ours::kErrorSuccess == Long(ERROR_SUCCESS));
static_assert(ours::kErrorFileNotFound == Long(ERROR_FILE_NOT_FOUND));
static_assert(ours::kErrorAccessDenied == Long(ERROR_ACCESS_DENIED));
static_assert(ours::kErrorInvalidHandle == Long(ERROR_INVALID_HANDLE));
static_assert(ours::kErrorWriteFault == Long(ERROR_WRITE_FAULT));
static_assert(ours::kErrorMoreData == Long(ERROR_MORE_DATA));
// GetVersionExA copies the whole record with memcpy, so the sizes must agree; a difference would
// overrun the caller's record or leave part of it unfilled.
static_assert(sizeof(ours::VersionInfo) == sizeof(::OSVERSIONINFOA));
static_assert(offsetof(ours::VersionInfo, dwPlatformId) ==
              offsetof(::OSVERSIONINFOA, dwPlatformId));
// Handles and keys cross between the two sets of types by a plain cast, which keeps their value
// only at equal width.
static_assert(sizeof(ours::Handle) == sizeof(::HANDLE) && sizeof(ours::Key) == sizeof(::HKEY));

::HANDLE ToWindows(ours::Handle handle) {
  return static_cast<::HANDLE>(handle);
}
ours::Handle FromWindows(::HANDLE handle) {
  return static_cast<ours::Handle>(handle);
}

::HKEY ToWindowsKey(ours::Key key) {
  return static_cast<::HKEY>(key);
}

// "\\.\D:" names the device behind drive letter D; anything else is not a drive's device.
char DriveLetterOfDevicePath(const char* fileName) {
  // The length is tested first, which makes the fixed positions 4 and 5 readable. "\\.\d:" gives
  // 'D', so one drive has one spelling in the list of refusals; "\\.\CdRom0" gives 0.
  if (fileName == nullptr || std::strlen(fileName) != 6 ||
      std::strncmp(fileName, "\\\\.\\", 4) != 0 || fileName[5] != ':' ||
      std::isalpha(static_cast<unsigned char>(fileName[4])) == 0) {
    return 0;
  }
  return static_cast<char>(std::toupper(static_cast<unsigned char>(fileName[4])));
}

std::string SystemFolder() {
  char folder[MAX_PATH] = {};
  const UINT length = ::GetSystemDirectoryA(folder, sizeof folder);
  // The call returns 0 on failure and the size it needs when the buffer is too small, so only a
  // length below the buffer's size means that a path was written. "C:\Windows\System32" gives 19.
  return length > 0 && length < sizeof folder ? std::string(folder, length) : std::string();
}

// Once per process; looked up at run time, since 98, XP and Vista lack the call.
bool RestrictLibrarySearch() {
  // A static local is initialised once, even with several threads arriving together; later calls
  // get the first outcome, failure included.
  static const bool restricted = [] {
    using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);
    const ::HMODULE kernel = ::GetModuleHandleA("kernel32.dll");
    // The cast goes through void (*)() because compilers warn about a direct cast between unlike
    // function types.
    const auto set = reinterpret_cast<SetDefaultDllDirectoriesFn>(reinterpret_cast<void (*)()>(
        kernel != nullptr ? ::GetProcAddress(kernel, "SetDefaultDllDirectories") : nullptr));
    // From here on, library loads in this process that name no search flags of their own look only
    // in the system folder.
    return set != nullptr && set(LOAD_LIBRARY_SEARCH_SYSTEM32) != FALSE;
  }();
  return restricted;
}

}  // namespace

// The restriction holds for the whole process and is not undone here, so it is asked for only when
// the caller chose the system folder. The member is false both when it was not chosen and when the
// system could not do it; LoadLibraryA then picks another search flag.
WindowsPlatform::WindowsPlatform(LibrarySearch search)
    : searchRestricted_(search == LibrarySearch::SystemFolder && RestrictLibrarySearch()) {}

bool WindowsPlatform::GetVersionExA(ours::VersionInfo* info) {
  // The extended record is larger than ours; only the plain one fits.
  if (info == nullptr || info->dwOSVersionInfoSize != sizeof(::OSVERSIONINFOA)) return false;
  ::OSVERSIONINFOA system{};
  // The system reads this size to learn which form of the record it was given, and fails without
  // it.
  system.dwOSVersionInfoSize = info->dwOSVersionInfoSize;
  if (::GetVersionExA(&system) == FALSE) return false;
  // Copied only after success, so a failed call leaves the caller's record as it was.
  std::memcpy(info, &system, sizeof system);
  return true;
}

bool WindowsPlatform::QueryPerformanceFrequency(std::int64_t* frequency) {
  if (frequency == nullptr) return false;
  LARGE_INTEGER value{};
  const bool ok = ::QueryPerformanceFrequency(&value) != FALSE;
  *frequency = ok ? value.QuadPart : 0;
  // A frequency of zero counts as failure, since callers turn ticks into seconds by dividing by
  // it.
  return ok && *frequency != 0;
}

bool WindowsPlatform::QueryPerformanceCounter(std::int64_t* count) {
  if (count == nullptr) return false;
  LARGE_INTEGER value{};
  // On failure the count is set to 0, so the caller never reads an unset value.
  const bool ok = ::QueryPerformanceCounter(&value) != FALSE;
  *count = ok ? value.QuadPart : 0;
  return ok;
}

void WindowsPlatform::Sleep(std::uint32_t milliseconds) {
  ::Sleep(milliseconds);
}

std::uint32_t WindowsPlatform::GetLogicalDriveStringsA(std::uint32_t bufferLength, char* buffer) {
  // A null buffer forces the length to 0, which makes the call a question: the system then returns
  // the size needed and writes nothing.
  return ::GetLogicalDriveStringsA(buffer == nullptr ? 0 : bufferLength, buffer);
}

std::uint32_t WindowsPlatform::GetDriveTypeA(const char* rootPathName) {
  return ::GetDriveTypeA(rootPathName);
}

ours::Handle WindowsPlatform::GetProcessHeap() {
  return FromWindows(::GetProcessHeap());
}

void* WindowsPlatform::HeapAlloc(ours::Handle heap, std::uint32_t flags, std::size_t bytes) {
  return ::HeapAlloc(ToWindows(heap), flags, bytes);
}

bool WindowsPlatform::HeapFree(ours::Handle heap, std::uint32_t flags, void* memory) {
  return ::HeapFree(ToWindows(heap), flags, memory) != FALSE;
}

ours::Handle WindowsPlatform::CreateFileA(const char* fileName, std::uint32_t desiredAccess,
                                          std::uint32_t shareMode, void* securityAttributes,
                                          std::uint32_t creationDisposition,
                                          std::uint32_t flagsAndAttributes,
                                          ours::Handle templateFile) {
  ::HANDLE handle = ::CreateFileA(fileName, desiredAccess, shareMode,
                                  static_cast<LPSECURITY_ATTRIBUTES>(securityAttributes),
                                  creationDisposition, flagsAndAttributes, ToWindows(templateFile));
  // Read at once, before the lock and the list below can make system calls that change the
  // thread's last error. It is put back before returning, and after a successful open it reads
  // ERROR_SUCCESS.
  const DWORD error = handle == INVALID_HANDLE_VALUE ? ::GetLastError() : ERROR_SUCCESS;
  if (const char letter = DriveLetterOfDevicePath(fileName); letter != 0) {
    // Drives may be opened on one thread while another asks for advice, and both use this list.
    std::lock_guard lock(mutex_);
    auto refused = std::find(refusedDrives_.begin(), refusedDrives_.end(), letter);
    // A letter enters the list once, however often it is refused. Another outcome takes it out
    // again, whether success or a different error such as a missing device, so the list holds the
    // drives whose latest open was denied.
    if (error == ERROR_ACCESS_DENIED && refused == refusedDrives_.end()) {
      refusedDrives_.push_back(letter);
    } else if (error != ERROR_ACCESS_DENIED && refused != refusedDrives_.end()) {
      refusedDrives_.erase(refused);
    }
  }
  ::SetLastError(error);
  return FromWindows(handle);
}

bool WindowsPlatform::DeviceIoControl(ours::Handle device, std::uint32_t ioControlCode,
                                      void* inBuffer, std::uint32_t inBufferSize, void* outBuffer,
                                      std::uint32_t outBufferSize, std::uint32_t* bytesReturned,
                                      void* overlapped) {
  // The system wants a DWORD pointer, which a uint32_t pointer is not. The local also lets the
  // caller pass null for the count, which the system does not accept when there is no OVERLAPPED.
  DWORD returned = 0;
  const bool ok =
      ::DeviceIoControl(ToWindows(device), ioControlCode, inBuffer, inBufferSize, outBuffer,
                        outBufferSize, &returned, static_cast<LPOVERLAPPED>(overlapped)) != FALSE;
  // Copied after a failure too, so the caller sees whatever count the system left.
  if (bytesReturned != nullptr) *bytesReturned = returned;
  return ok;
}

std::uint32_t WindowsPlatform::GetLastError() {
  // The value belongs to the calling thread and later calls may change it, so it has to be read
  // right after the call that failed.
  return ::GetLastError();
}

bool WindowsPlatform::CloseHandle(ours::Handle object) {
  return ::CloseHandle(ToWindows(object)) != FALSE;
}

ours::Handle WindowsPlatform::LoadLibraryA(const char* fileName) {
  // A name with a folder or drive in it is the caller's own choice and goes to the system
  // unchanged, as does null.
  if (fileName == nullptr || std::strpbrk(fileName, "\\/:") != nullptr) {
    return static_cast<ours::Handle>(::LoadLibraryA(fileName));
  }
  // A bare name gets a full path: "version.dll" becomes "C:\Windows\System32\version.dll", so the
  // current folder and PATH play no part in finding it.
  const std::string path = SystemFolder() + "\\" + fileName;
  // With an empty folder the path is just the backslash and the name, one character longer than
  // the name.
  if (path.size() == std::strlen(fileName) + 1) {  // no system folder: nothing safe to load
    ::SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  // Without the process-wide restriction, the library's own imports are looked for beside it
  // (in the system folder) before anywhere else.
  return static_cast<ours::Handle>(::LoadLibraryExA(
      path.c_str(), nullptr, searchRestricted_ ? 0 : LOAD_WITH_ALTERED_SEARCH_PATH));
}

ours::Farproc WindowsPlatform::GetProcAddress(ours::Handle module, const char* procName) {
  // void (*)() is the generic function pointer type; the caller casts it back to the export's.
  return reinterpret_cast<ours::Farproc>(
      ::GetProcAddress(static_cast<::HMODULE>(module), procName));
}

bool WindowsPlatform::FreeLibrary(ours::Handle module) {
  return ::FreeLibrary(static_cast<::HMODULE>(module)) != FALSE;
}

ours::Handle WindowsPlatform::CreateEventA(void* securityAttributes, bool manualReset,
                                           bool initialState, const char* name) {
  // A null name makes an event without a name; bool is widened to the system's BOOL, which is an
  // int.
  return FromWindows(::CreateEventA(static_cast<LPSECURITY_ATTRIBUTES>(securityAttributes),
                                    manualReset ? TRUE : FALSE, initialState ? TRUE : FALSE, name));
}

std::uint32_t WindowsPlatform::WaitForSingleObject(ours::Handle handle,
                                                   std::uint32_t milliseconds) {
  // The result and the infinite time-out pass through unchanged, which the assertions on the WAIT
  // values and INFINITE above make correct.
  return ::WaitForSingleObject(ToWindows(handle), milliseconds);
}

std::int32_t WindowsPlatform::RegOpenKeyExA(ours::Key key, const char* subKey,
                                            std::uint32_t options, std::uint32_t samDesired,
                                            ours::Key* result) {
  ::HKEY opened = nullptr;
  const LONG status = ::RegOpenKeyExA(ToWindowsKey(key), subKey, options, samDesired, &opened);
  // After a failure the caller's key is null rather than left over from before. The registry calls
  // return their error directly, so the status, not GetLastError, tells the cause.
  if (result != nullptr) *result = status == ERROR_SUCCESS ? opened : nullptr;
  return status;
}

std::int32_t WindowsPlatform::RegQueryValueExA(ours::Key key, const char* valueName,
                                               std::uint32_t* reserved, std::uint32_t* type,
                                               std::uint8_t* data, std::uint32_t* dataSize) {
  // The optional parameters go through locals of the system's type, and each null stays null, so
  // the system still sees which ones the caller left out.
  DWORD reservedWord = reserved != nullptr ? *reserved : 0;
  DWORD typeWord = 0;
  // On the way in this is the room in data, on the way out the size of the value.
  DWORD size = dataSize != nullptr ? *dataSize : 0;
  const LONG status = ::RegQueryValueExA(
      ToWindowsKey(key), valueName, reserved != nullptr ? &reservedWord : nullptr,
      type != nullptr ? &typeWord : nullptr, data, dataSize != nullptr ? &size : nullptr);
  if (type != nullptr) *type = typeWord;
  // Copied back whatever the status: with ERROR_MORE_DATA it is the size to allocate before asking
  // again. With 4 bytes of room for a 10-byte value, the caller reads 10 here.
  if (dataSize != nullptr) *dataSize = size;
  return status;
}

std::int32_t WindowsPlatform::RegCreateKeyA(ours::Key key, const char* subKey, ours::Key* result) {
  ::HKEY created = nullptr;
  // Opens the key when it already exists, so callers need not look for it first.
  const LONG status = ::RegCreateKeyA(ToWindowsKey(key), subKey, &created);
  if (result != nullptr) *result = status == ERROR_SUCCESS ? created : nullptr;
  return status;
}

std::int32_t WindowsPlatform::RegSetValueExA(ours::Key key, const char* valueName,
                                             std::uint32_t reserved, std::uint32_t type,
                                             const std::uint8_t* data, std::uint32_t dataSize) {
  // The size counts bytes, and for text it includes the terminating zero: "abc" is stored with 4.
  return ::RegSetValueExA(ToWindowsKey(key), valueName, reserved, type, data, dataSize);
}

std::int32_t WindowsPlatform::RegCloseKey(ours::Key key) {
  return ::RegCloseKey(ToWindowsKey(key));
}

std::string WindowsPlatform::DriveAccessAdvice() const {
  std::vector<char> refused;
  {
    std::lock_guard lock(mutex_);
    // Worked on as a copy, so the lock is not held during the system calls below and an open on
    // another thread need not wait for them.
    refused = refusedDrives_;
  }
  if (refused.empty()) return {};
  // Only when no optical drive is within reach: one that opened is enough to work with.
  char roots[512] = {};
  const DWORD length = ::GetLogicalDriveStringsA(sizeof roots, roots);
  // No list, or one too long for the buffer, says nothing certain about the drives, so no advice
  // is given.
  if (length == 0 || length >= sizeof roots) return {};
  // The roots stand one after another, each ended by a zero, with an empty one at the end. "C:\"
  // is 3 characters, so the next root starts 4 further on.
  for (const char* root = roots; *root != '\0'; root += std::strlen(root) + 1) {
    if (::GetDriveTypeA(root) != ours::kDriveCdrom) continue;
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(root[0])));
    // An optical drive missing from the list of refusals ends the search without advice, even if
    // it was never tried. With D: and E: both optical and only D: refused, the result is empty;
    // once E: is refused too, both are named.
    if (std::find(refused.begin(), refused.end(), letter) == refused.end()) return {};
  }
  return DeviceAccessAdvice(refused);
}

std::string DeviceAccessAdvice(const std::vector<char>& letters) {
  if (letters.empty()) return {};
  std::vector<char> sorted = letters;
  // Callers may pass the letters in the order of refusal; the message names them alphabetically.
  std::sort(sorted.begin(), sorted.end());
  std::string names;
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    // The last name is joined with "and", those before it with commas: F, D, E gives "D:, E: and
    // F:", followed by "are"; D alone gives "D: is".
    if (i > 0) names += i + 1 == sorted.size() ? " and " : ", ";
    names += sorted[i];
    names += ':';
  }
  return names + (sorted.size() == 1 ? " is" : " are") +
         " not accessible: sending commands to a drive needs administrator rights. Start the "
         "program with \"Run as administrator\".";
}

}  // namespace zelta::windows_os

namespace zelta {

Platform& NativePlatform() {
  // Built on the first call, once even with several threads, and then shared by all callers, so a
  // refusal met in one part of the program counts in the advice given in another.
  static windows_os::WindowsPlatform platform;
  return platform;
}

}  // namespace zelta
