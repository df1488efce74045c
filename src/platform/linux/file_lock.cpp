// The log's turn on Linux: flock, which every process that takes it respects.

#include "platform/file_lock.h"

#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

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

std::int64_t OpenFileSize(std::FILE* file) {
  struct stat status {};
  if (file == nullptr || fstat(fileno(file), &status) != 0) return -1;
  return static_cast<std::int64_t>(status.st_size);
}

bool CutFileBack(std::FILE* file, std::int64_t size) {
  if (file == nullptr || size < 0) return false;
  // What stdio still holds would otherwise land after the cut.
  std::clearerr(file);
  std::fflush(file);
  int result = 0;
  do {
    result = ftruncate(fileno(file), static_cast<off_t>(size));
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

}  // namespace zelta
