#pragma once
// The files the program writes for the operator (the test log, the command trace), and an
// advisory lock on a whole open file, held by every writer of this program that appends to it,
// so that writers in other threads and processes take turns.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

namespace zelta {

// How a file the operator named (the log, the trace, the history) is opened for writing.
struct WriteRules {
  // A symbolic link in the last place of the path is followed when it is the user's own, or when
  // it sits in a shared folder with the sticky bit and belongs to that folder's owner (the rule
  // of the kernel's protected_symlinks); any other link is refused. Without this, every link in
  // that place is refused.
  bool followOwnLinks = false;
  // Permission bits of a file that is created (less the umask).
  unsigned createMode = 0666;
};

// Opens `path` for appending bytes, creating it when missing, or null with errno set and, when
// `why` is given, the reason in words. Where the system can tell, it never waits for a reader of
// a FIFO, and a program run as root refuses a file with more than one hard link. A file refused by
// these rules rather than by the system leaves errno ELOOP (a link) or EMLINK (hard links).
std::FILE* OpenForAppending(const char* path, const WriteRules& rules = {},
                            std::string* why = nullptr);

// Opens `path` for writing from its start, emptied or created, as OpenForAppending does.
std::FILE* OpenForWriting(const char* path, const WriteRules& rules = {},
                          std::string* why = nullptr);

// The file an open stream writes to, as the system names it (links resolved, the full path);
// `given` when the system cannot say.
std::string NameOfOpenFile(std::FILE* file, const std::string& given);

class ScopedFileLock {
 public:
  // The program's own writers of the file take their turns one after the other, each waiting as
  // long as those before it take (a slow disk, a network share). Someone else who keeps a lock on
  // the file (a reader may) is waited for a few seconds at most: the file is then left unlocked,
  // and TimedOut says so. A file system without locks leaves the file unlocked.
  explicit ScopedFileLock(std::FILE* file);
  // The same with the wait for someone else's lock given.
  ScopedFileLock(std::FILE* file, std::chrono::milliseconds othersWait);
  ~ScopedFileLock();
  ScopedFileLock(const ScopedFileLock&) = delete;
  ScopedFileLock& operator=(const ScopedFileLock&) = delete;

  bool Held() const { return held_; }
  bool TimedOut() const { return timedOut_; }

  // Makes what was written in this turn durable; false when the system could not store it (a
  // full disk can show only here).
  bool Sync();
  // Cuts the file back to the length it had when the turn began, so that a record that could not
  // be written whole leaves nothing of itself; false when that cannot be done.
  bool CutBack();

 private:
  std::FILE* file_;
  bool held_ = false;
  bool writersTurn_ = false;  // among the program's own writers
  bool timedOut_ = false;
  std::int64_t lengthAtStart_ = -1;
};

}  // namespace zelta
