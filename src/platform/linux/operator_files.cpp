// Opening the files the operator names (the log, the trace, the history) on Linux.

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/file_lock.h"
#include "platform/linux/accounts.h"
#include "platform/linux/unique_fd.h"

namespace zelta {

namespace {

using linux_os::UniqueFd;
using linux_os::UserText;

// As many links in a row as the kernel itself follows.
constexpr int kMaxLinks = 40;

int Fail(int error, std::string text, std::string* why) {
  *why = std::move(text);
  errno = error;
  return -1;
}

// Opens `name` (relative to `folder`, or absolute) without letting the kernel follow a link in
// its last place: such a link is looked at and, when the rules allow, followed here, so that the
// link that was judged is the one whose target is opened.
int OpenLeaf(int folder, const std::string& name, int flags, const WriteRules& rules, int links,
             std::string* why) {
  const int fd = ::openat(folder, name.c_str(),
                          flags | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC | O_NONBLOCK, rules.createMode);
  if (fd >= 0) return fd;
  // A link in the last place fails with ELOOP; some kernels refuse one with EACCES under O_CREAT.
  const int error = errno;
  if (error != ELOOP && error != EACCES) return Fail(error, std::strerror(error), why);

  const std::size_t slash = name.find_last_of('/');
  const std::string parent =
      slash == std::string::npos ? "." : (slash == 0 ? "/" : name.substr(0, slash));
  const std::string leaf = slash == std::string::npos ? name : name.substr(slash + 1);
  UniqueFd place(::openat(folder, parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  UniqueFd link(place.Valid() ? ::openat(place.Get(), leaf.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC)
                              : -1);
  struct stat linkInfo {};
  struct stat placeInfo {};
  if (!link.Valid() || ::fstat(link.Get(), &linkInfo) != 0 || !S_ISLNK(linkInfo.st_mode) ||
      ::fstat(place.Get(), &placeInfo) != 0) {
    return Fail(error, std::strerror(error), why);  // no link there: the system's own refusal
  }
  if (!rules.followOwnLinks) {
    return Fail(ELOOP, "it is a symbolic link, and this file is never written through one", why);
  }
  const bool shared = (placeInfo.st_mode & S_ISVTX) != 0 && (placeInfo.st_mode & S_IWOTH) != 0;
  if (linkInfo.st_uid != ::geteuid() && !(shared && linkInfo.st_uid == placeInfo.st_uid)) {
    return Fail(ELOOP,
                "it is a symbolic link of " + UserText(linkInfo.st_uid) +
                    (shared ? " in a shared folder; such a link is followed only when it is yours "
                              "or the folder owner's"
                            : "; a link is followed only when it is your own"),
                why);
  }
  if (links >= kMaxLinks) return Fail(ELOOP, std::strerror(ELOOP), why);
  char target[PATH_MAX];
  const ssize_t length = ::readlinkat(link.Get(), "", target, sizeof target);
  if (length <= 0 || static_cast<std::size_t>(length) >= sizeof target) {
    return Fail(ENAMETOOLONG, std::strerror(ENAMETOOLONG), why);
  }
  return OpenLeaf(place.Get(), std::string(target, static_cast<std::size_t>(length)), flags, rules,
                  links + 1, why);
}

std::FILE* OpenStream(const char* path, int flags, const char* mode, const WriteRules& rules,
                      std::string* why) {
  std::string reason;
  const auto fail = [&](int error, std::string text) -> std::FILE* {
    if (why != nullptr) *why = std::move(text);
    errno = error;
    return nullptr;
  };
  if (path == nullptr) return fail(EINVAL, std::strerror(EINVAL));
  // Emptied only once it is known to be a file that may be written: never at the open itself.
  UniqueFd fd(OpenLeaf(AT_FDCWD, path, flags & ~O_TRUNC, rules, 0, &reason));
  if (!fd.Valid()) return fail(errno, reason);
  struct stat info {};
  if (::fstat(fd.Get(), &info) != 0) return fail(errno, std::strerror(errno));
  // Root may write anywhere: a second name for a file could be one it was never meant to change.
  if (::geteuid() == 0 && S_ISREG(info.st_mode) && info.st_nlink > 1) {
    return fail(EMLINK, "it has " + std::to_string(info.st_nlink) +
                            " hard links, and a program run as root writes only to a file with "
                            "one");
  }
  if ((flags & O_TRUNC) != 0 && S_ISREG(info.st_mode) && ::ftruncate(fd.Get(), 0) != 0) {
    return fail(errno, std::strerror(errno));
  }
  // O_NONBLOCK was for the open itself: a FIFO without a reader failed at once (ENXIO).
  const int status = ::fcntl(fd.Get(), F_GETFL);
  if (status < 0 || ::fcntl(fd.Get(), F_SETFL, status & ~O_NONBLOCK) != 0) {
    return fail(errno, std::strerror(errno));
  }
  std::FILE* file = ::fdopen(fd.Get(), mode);
  if (file == nullptr) return fail(errno, std::strerror(errno));
  fd.Release();
  return file;
}

}  // namespace

std::FILE* OpenForAppending(const char* path, const WriteRules& rules, std::string* why) {
  return OpenStream(path, O_WRONLY | O_APPEND | O_CREAT, "ab", rules, why);
}

std::FILE* OpenForWriting(const char* path, const WriteRules& rules, std::string* why) {
  return OpenStream(path, O_WRONLY | O_CREAT | O_TRUNC, "w", rules, why);
}

std::string NameOfOpenFile(std::FILE* file, const std::string& given) {
  if (file != nullptr) {
    const std::string link = "/proc/self/fd/" + std::to_string(fileno(file));
    char name[PATH_MAX];
    const ssize_t length = ::readlink(link.c_str(), name, sizeof name);
    if (length > 0 && static_cast<std::size_t>(length) < sizeof name && name[0] == '/') {
      return std::string(name, static_cast<std::size_t>(length));
    }
  }
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(given, error);
  return error ? given : absolute.string();
}

}  // namespace zelta
