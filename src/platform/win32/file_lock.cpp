// The log's turn on Windows.

#include "platform/file_lock.h"

#include <io.h>
#include <windows.h>

namespace zelta {

namespace {

// Locks on Windows are mandatory: a byte far past any log's end serves as the turn, so that
// readers of the file are never blocked.
constexpr DWORD kTurnOffsetHigh = 0x7FFFFFFF;

HANDLE HandleOf(std::FILE* file) {
  return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
}

}  // namespace

ScopedFileLock::ScopedFileLock(std::FILE* file) : file_(file) {
  if (file_ == nullptr) return;
  OVERLAPPED at{};
  at.OffsetHigh = kTurnOffsetHigh;
  held_ = LockFileEx(HandleOf(file_), LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at) != FALSE;
}

ScopedFileLock::~ScopedFileLock() {
  if (!held_) return;
  std::fflush(file_);
  OVERLAPPED at{};
  at.OffsetHigh = kTurnOffsetHigh;
  UnlockFileEx(HandleOf(file_), 0, 1, 0, &at);
}

std::int64_t OpenFileSize(std::FILE* file) {
  LARGE_INTEGER size{};
  if (file == nullptr || GetFileSizeEx(HandleOf(file), &size) == FALSE) return -1;
  return static_cast<std::int64_t>(size.QuadPart);
}

bool CutFileBack(std::FILE* file, std::int64_t size) {
  if (file == nullptr || size < 0) return false;
  std::clearerr(file);
  std::fflush(file);
  return _chsize_s(_fileno(file), size) == 0;
}

}  // namespace zelta
