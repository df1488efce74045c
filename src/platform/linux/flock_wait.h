#pragma once
// An exclusive flock that is waited for only so long: whoever else holds it (another of our
// writers, or anyone who may read the file and takes a lock on it) can delay us, not stop us.

#include <sys/file.h>

#include <cerrno>
#include <chrono>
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

}  // namespace zelta::linux_os
