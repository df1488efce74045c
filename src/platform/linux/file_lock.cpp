// The log's turn on Linux: flock, which every process that takes it respects.

#include "platform/file_lock.h"

#include <sys/file.h>

#include <cerrno>

namespace zelta {

ScopedFileLock::ScopedFileLock(std::FILE* file) : file_(file) {
  if (file_ == nullptr) return;
  int result = 0;
  do {
    result = flock(fileno(file_), LOCK_EX);
  } while (result != 0 && errno == EINTR);
  held_ = result == 0;
}

ScopedFileLock::~ScopedFileLock() {
  if (!held_) return;
  // What stdio still holds must reach the file while the turn is ours.
  std::fflush(file_);
  flock(fileno(file_), LOCK_UN);
}

}  // namespace zelta
