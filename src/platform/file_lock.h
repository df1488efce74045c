#pragma once
// An advisory lock on a whole open file, held by every writer of this program that appends to it,
// so that writers in other threads and processes take turns.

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

}  // namespace zelta
