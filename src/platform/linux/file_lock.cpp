// The log's turn on Linux: flock, which every process that takes it respects.

#include "platform/file_lock.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/linux/flock_wait.h"

namespace zelta {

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
