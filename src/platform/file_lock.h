#pragma once
// An advisory lock on a whole open file, held by every writer of this program that appends to it,
// so that writers in other threads and processes take turns.

#include <cstdint>
#include <cstdio>

namespace zelta {

class ScopedFileLock {
 public:
  // Waits until the lock is had; a file system without locks leaves the file unlocked.
  explicit ScopedFileLock(std::FILE* file);
  ~ScopedFileLock();
  ScopedFileLock(const ScopedFileLock&) = delete;
  ScopedFileLock& operator=(const ScopedFileLock&) = delete;

  bool Held() const { return held_; }

 private:
  std::FILE* file_;
  bool held_ = false;
};

// The size of an open file, and cutting it back to an earlier size: a line that could not be
// written whole (a full disk, say) is taken out again. -1 and false when the system says no.
std::int64_t OpenFileSize(std::FILE* file);
bool CutFileBack(std::FILE* file, std::int64_t size);

}  // namespace zelta
