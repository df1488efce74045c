/*
 * Replaces a file in one step, so that readers find either the old contents or the finished new
 * ones. Open makes a temporary file beside the target and holds their folder open; Write fills it,
 * Commit syncs it and renames it over the target, and Discard drops whatever is still open or not
 * yet renamed. folder_, handle_ and temporary_ record how far this has come. RemoveStale stands
 * apart and clears old temporaries from the folder.
 */
#include "platform/replacing_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

namespace zelta {

namespace {

bool Fail(std::string* why, const std::string& text) {
  if (why != nullptr) *why = text;
  return false;
}

// Where `path` is, and its own name.
void Split(const std::string& path, std::string* folder, std::string* leaf) {
  // "a/b" gives "a" and "b", "/b" gives "/" and "b", and a bare "b" gives "." and "b". A path
  // ending in a slash leaves the leaf empty, which Open refuses.
  const std::size_t slash = path.find_last_of('/');
  *folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  *leaf = slash == std::string::npos ? path : path.substr(slash + 1);
}

const char* KindOf(mode_t mode) {
  if (S_ISLNK(mode)) return "a symbolic link";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  return "not a regular file";
}

}  // namespace

bool ReplacingFile::Open(const std::string& path, const ReplaceRules& rules, std::string* why) {
  Discard();
  target_ = path;
  std::string folder;
  Split(path, &folder, &leaf_);
  if (leaf_.empty() || leaf_ == "." || leaf_ == "..") return Fail(why, "it names a folder");
  // Every step goes through the one folder, whatever happens to the path's way meanwhile.
  folder_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder_ < 0) return Fail(why, std::strerror(errno));

  // The file there now is looked at, never opened: a FIFO or a device would answer an open.
  struct stat existing {};
  const bool exists = ::fstatat(folder_, leaf_.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0;
  if (exists && rules.onlyRegular && !S_ISREG(existing.st_mode)) {
    const std::string kind = KindOf(existing.st_mode);
    Discard();
    return Fail(why, "it is " + kind + ", not a regular file");
  }
  for (int attempt = 0; attempt < kReplacingNameAttempts; ++attempt) {
    const std::string name = NewReplacingName(leaf_);
    const int fd =
        ::openat(folder_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                 static_cast<mode_t>(rules.mode));
    // O_EXCL fails on a name already taken, even by a symbolic link, so another name is tried.
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) break;
    handle_ = fd;
    temporary_ = name;
    // The umask cuts the mode given to openat but not that of fchmod. The mask drops the set-ID
    // and sticky bits: 04755 becomes 0755.
    if (rules.keepMode && exists && S_ISREG(existing.st_mode)) {
      ::fchmod(fd, existing.st_mode & 0777);
    }
    error_ = 0;
    return true;
  }
  // Saved first, since the calls in Discard may change errno. When every name was taken it is
  // EEXIST.
  const int error = errno;
  Discard();
  return Fail(why, std::strerror(error));
}

bool ReplacingFile::Write(const char* data, std::size_t size) {
  if (handle_ < 0 || error_ != 0) return false;
  while (size > 0) {
    const ssize_t written = ::write(static_cast<int>(handle_), data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      // The error sticks: later writes fail at once and Commit refuses to rename a short file.
      error_ = written < 0 ? errno : ENOSPC;
      return false;
    }
    // A write may take less than asked: after 4 of 10 bytes the loop goes on with the other 6.
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

bool ReplacingFile::Commit(std::string* why) {
  if (handle_ < 0) return Fail(why, std::strerror(EBADF));
  int error = error_;
  // The data go to disk before the rename, or a crash could leave the target's name on an
  // incomplete file. The handle is closed even after an error, and the first error is the one
  // reported.
  if (error == 0 && ::fsync(static_cast<int>(handle_)) != 0) error = errno;
  if (::close(static_cast<int>(handle_)) != 0 && error == 0) error = errno;
  handle_ = -1;
  if (error == 0 && ::renameat(folder_, temporary_.c_str(), folder_, leaf_.c_str()) != 0) {
    error = errno;
  }
  if (error != 0) {
    Discard();
    return Fail(why, std::strerror(error));
  }
  // The temporary name no longer exists; cleared, it gives Discard nothing to unlink.
  temporary_.clear();
  ::fsync(folder_);  // the rename itself survives a crash too
  Discard();
  return true;
}

void ReplacingFile::Discard() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
  handle_ = -1;
  // Must come before folder_ is closed, as the name is relative to it.
  if (!temporary_.empty() && folder_ >= 0) ::unlinkat(folder_, temporary_.c_str(), 0);
  temporary_.clear();
  if (folder_ >= 0) ::close(folder_);
  folder_ = -1;
}

void ReplacingFile::RemoveStale(const std::string& path, std::chrono::seconds age) {
  std::string folder;
  std::string leaf;
  Split(path, &folder, &leaf);
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  // On success the stream owns fd, and closedir closes it; on failure it is still ours to close.
  DIR* entries = ::fdopendir(fd);
  if (entries == nullptr) {
    ::close(fd);
    return;
  }
  const std::time_t before = std::time(nullptr) - static_cast<std::time_t>(age.count());
  while (const dirent* entry = ::readdir(entries)) {
    if (!IsReplacingName(entry->d_name, leaf)) continue;
    struct stat info {};
    if (::fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    // With a time of 10000 and an age of 3600, a file last written at 6399 goes and one at 6400
    // stays, as a running program may still be writing it.
    if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid() || info.st_mtime >= before) continue;
    ::unlinkat(fd, entry->d_name, 0);
  }
  ::closedir(entries);
}

}  // namespace zelta
