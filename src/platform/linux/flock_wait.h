#pragma once
// An exclusive flock that is waited for only so long: whoever else holds it (anyone who may read
// the file and takes a lock on it) can delay us, not stop us. The program's own writers of a file
// first queue among themselves for the writers' turn, an open-file-description lock on a byte far
// past any file's end, with no time limit: only one of them at a time then asks for the flock, so
// the bounded wait is spent only on someone who is not one of them.

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <limits>
#include <thread>

namespace zelta::linux_os {

inline constexpr std::chrono::milliseconds kLockWait{5000};

enum class LockResult { Held, TimedOut, Unsupported };

inline LockResult LockWithin(int fd, std::chrono::milliseconds wait = kLockWait) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return LockResult::Held;
    if (errno != EWOULDBLOCK && errno != EINTR) return LockResult::Unsupported;
    if (std::chrono::steady_clock::now() >= deadline) return LockResult::TimedOut;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// The byte of the writers' turn: no reader locks it, and it is never part of a file's data.
inline constexpr off_t kWritersTurnByte = std::numeric_limits<off_t>::max() - 1;

inline struct flock WritersTurn(short type) {
  struct flock turn {};
  turn.l_type = type;
  turn.l_whence = SEEK_SET;
  turn.l_start = kWritersTurnByte;
  turn.l_len = 1;
  return turn;
}

// Waits for the writers' turn, as long as the writers before take. False where the file system
// has no such locks (the flock alone serves then).
inline bool TakeWritersTurn(int fd) {
  struct flock turn = WritersTurn(F_WRLCK);
  for (;;) {
    if (::fcntl(fd, F_OFD_SETLKW, &turn) == 0) return true;
    // A signal (Ctrl-C during the wait) does not cost the record its turn.
    if (errno != EINTR) return false;
  }
}

inline void LeaveWritersTurn(int fd) {
  struct flock turn = WritersTurn(F_UNLCK);
  ::fcntl(fd, F_OFD_SETLK, &turn);
}

}  // namespace zelta::linux_os
