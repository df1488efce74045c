// The log's turn on Windows.

#include "platform/file_lock.h"

#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace zelta {

namespace {

// Locks on Windows are mandatory: a byte far past any log's end serves as the turn, so that
// readers of the file are never blocked.
constexpr DWORD kTurnOffsetHigh = 0x7FFFFFFF;
constexpr DWORD kLockWaitMs = 5000;
constexpr DWORD kLockRetryMs = 20;

HANDLE HandleOf(std::FILE* file) {
  return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
}

std::FILE* OpenStream(const char* path, const char* mode, std::string* why) {
  std::FILE* file = path != nullptr ? std::fopen(path, mode) : nullptr;
  if (file == nullptr && why != nullptr) *why = std::strerror(errno);
  return file;
}

}  // namespace

std::FILE* OpenForAppending(const char* path, const WriteRules& /*rules*/, std::string* why) {
  return OpenStream(path, "ab", why);
}

std::FILE* OpenForWriting(const char* path, const WriteRules& /*rules*/, std::string* why) {
  return OpenStream(path, "w", why);
}

std::string NameOfOpenFile(std::FILE* /*file*/, const std::string& given) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(given, error);
  return error ? given : absolute.string();
}

ScopedFileLock::ScopedFileLock(std::FILE* file) : file_(file) {
  if (file_ == nullptr) return;
  const DWORD start = GetTickCount();
  for (;;) {
    OVERLAPPED at{};
    at.OffsetHigh = kTurnOffsetHigh;
    if (LockFileEx(HandleOf(file_), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                   &at) != FALSE) {
      held_ = true;
      break;
    }
    if (GetLastError() != ERROR_LOCK_VIOLATION) break;  // no locks here: unlocked, as before
    if (GetTickCount() - start >= kLockWaitMs) {
      timedOut_ = true;
      return;
    }
    Sleep(kLockRetryMs);
  }
  lengthAtStart_ = _filelengthi64(_fileno(file_));
}

ScopedFileLock::~ScopedFileLock() {
  if (!held_) return;
  std::fflush(file_);
  OVERLAPPED at{};
  at.OffsetHigh = kTurnOffsetHigh;
  UnlockFileEx(HandleOf(file_), 0, 1, 0, &at);
}

bool ScopedFileLock::Sync() {
  return std::fflush(file_) == 0 && FlushFileBuffers(HandleOf(file_)) != FALSE;
}

bool ScopedFileLock::CutBack() {
  if (timedOut_ || lengthAtStart_ < 0) return false;
  return _chsize_s(_fileno(file_), lengthAtStart_) == 0;
}

}  // namespace zelta
