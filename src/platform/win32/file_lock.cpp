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

// Locks on Windows are mandatory: a byte far past any log's end serves as the writers' turn, so
// that readers of the file are never blocked, and nobody else ever holds it.
constexpr DWORD kTurnOffsetHigh = 0x7FFFFFFF;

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

ScopedFileLock::ScopedFileLock(std::FILE* file)
    : ScopedFileLock(file, std::chrono::milliseconds(0)) {}

ScopedFileLock::ScopedFileLock(std::FILE* file, std::chrono::milliseconds /*othersWait*/)
    : file_(file) {
  if (file_ == nullptr) return;
  // Only the program's own writers lock the turn's byte: each waits for those before it, however
  // long they take. A system without locks leaves the file unlocked, as before.
  OVERLAPPED at{};
  at.OffsetHigh = kTurnOffsetHigh;
  held_ = LockFileEx(HandleOf(file_), LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at) != FALSE;
  writersTurn_ = held_;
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
