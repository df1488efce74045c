// The log's turn on Linux: flock, which every process that takes it respects.

#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/linux/flock_wait.h"

namespace zelta {

namespace {

std::FILE* OpenStream(const char* path, int flags, const char* mode) {
  if (path == nullptr) {
    errno = EINVAL;
    return nullptr;
  }
  // O_NONBLOCK only for the open itself: a FIFO without a reader fails at once (ENXIO).
  const int fd = ::open(path, flags | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd < 0) return nullptr;
  const int status = ::fcntl(fd, F_GETFL);
  if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return nullptr;
  }
  std::FILE* file = ::fdopen(fd, mode);
  if (file == nullptr) {
    const int error = errno;
    ::close(fd);
    errno = error;
  }
  return file;
}

}  // namespace

std::FILE* OpenForAppending(const char* path) {
  return OpenStream(path, O_WRONLY | O_APPEND | O_CREAT, "ab");
}

std::FILE* OpenForWriting(const char* path) {
  return OpenStream(path, O_WRONLY | O_CREAT | O_TRUNC, "w");
}

ScopedFileLock::ScopedFileLock(std::FILE* file) : ScopedFileLock(file, linux_os::kLockWait) {}

ScopedFileLock::ScopedFileLock(std::FILE* file, std::chrono::milliseconds othersWait)
    : file_(file) {
  if (file_ == nullptr) return;
  writersTurn_ = linux_os::TakeWritersTurn(fileno(file_));
  const linux_os::LockResult result = linux_os::LockWithin(fileno(file_), othersWait);
  held_ = result == linux_os::LockResult::Held;
  timedOut_ = result == linux_os::LockResult::TimedOut;
  if (timedOut_) {
    if (writersTurn_) linux_os::LeaveWritersTurn(fileno(file_));
    writersTurn_ = false;
    return;
  }
  struct stat info {};
  if (::fstat(fileno(file_), &info) == 0 && S_ISREG(info.st_mode)) lengthAtStart_ = info.st_size;
}

ScopedFileLock::~ScopedFileLock() {
  if (!held_ && !writersTurn_) return;
  // What stdio still holds must reach the file while the turn is ours.
  std::fflush(file_);
  if (held_) flock(fileno(file_), LOCK_UN);
  if (writersTurn_) linux_os::LeaveWritersTurn(fileno(file_));
}

bool ScopedFileLock::Sync() {
  if (std::fflush(file_) != 0) return false;
  if (::fsync(fileno(file_)) == 0) return true;
  // Devices and pipes keep nothing to sync; only a failure to store counts.
  return errno == EINVAL || errno == EROFS;
}

bool ScopedFileLock::CutBack() {
  if (timedOut_ || lengthAtStart_ < 0) return false;
  int result = 0;
  do {
    result = ::ftruncate(fileno(file_), static_cast<off_t>(lengthAtStart_));
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

}  // namespace zelta
