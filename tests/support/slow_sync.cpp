// Storage as slow or as broken as a test needs, put before the C library with LD_PRELOAD: fsync and
// fdatasync take ZELTA_SLOW_SYNC_MS milliseconds longer (a slow USB stick, a network share), and
// fail with EIO for a file whose path ends in ZELTA_FAILING_SYNC (a disk that cannot store it).

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

using SyncFn = int (*)(int);

void Delay() {
  const char* text = std::getenv("ZELTA_SLOW_SYNC_MS");
  if (text == nullptr) return;
  const long ms = std::strtol(text, nullptr, 10);
  if (ms <= 0) return;
  timespec pause{ms / 1000, (ms % 1000) * 1000000L};
  while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

bool Failing(int fd) {
  const char* suffix = std::getenv("ZELTA_FAILING_SYNC");
  if (suffix == nullptr || suffix[0] == '\0') return false;
  char path[4096];
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t length = readlink(link.c_str(), path, sizeof path - 1);
  if (length <= 0) return false;
  const std::size_t size = static_cast<std::size_t>(length);
  const std::size_t want = std::strlen(suffix);
  return size >= want && std::memcmp(path + size - want, suffix, want) == 0;
}

int Sync(const char* name, int fd) {
  Delay();
  if (Failing(fd)) {
    errno = EIO;
    return -1;
  }
  const auto real = reinterpret_cast<SyncFn>(dlsym(RTLD_NEXT, name));
  return real != nullptr ? real(fd) : 0;
}

}  // namespace

extern "C" int fsync(int fd) {
  return Sync("fsync", fd);
}

extern "C" int fdatasync(int fd) {
  return Sync("fdatasync", fd);
}
