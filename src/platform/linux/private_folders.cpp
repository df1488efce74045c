#include "platform/private_folders.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

#include "platform/linux/accounts.h"

namespace zelta {

namespace {

// A link's target is checked as a way of its own; links to links are followed this far.
constexpr int kMaxDepth = 8;

bool Fail(std::string* why, std::string text) {
  if (why != nullptr) *why = std::move(text);
  return false;
}

bool TrustedOwner(uid_t uid) {
  return uid == 0 || uid == ::geteuid();
}

// `path` absolute; its prefixes are looked at from the root down, without following the last
// link of each, so that a link is judged by who made it and its target by the same rules.
bool TrustedWay(const std::string& path, int depth, std::string* why) {
  std::string prefix;
  std::size_t at = 0;
  for (;;) {
    const std::string& place = prefix.empty() ? std::string("/") : prefix;
    struct stat info {};
    if (::lstat(place.c_str(), &info) != 0) {
      // What is missing is made by the program itself; below a file nothing can be.
      if (errno == ENOENT || errno == ENOTDIR) return true;
      return Fail(why, place + ": " + std::strerror(errno));
    }
    if (!TrustedOwner(info.st_uid)) {
      return Fail(why, place + " belongs to " + linux_os::UserText(info.st_uid));
    }
    if (S_ISLNK(info.st_mode)) {
      std::unique_ptr<char, decltype(&std::free)> target(::realpath(place.c_str(), nullptr),
                                                         &std::free);
      if (target == nullptr) return Fail(why, place + " is a symbolic link that leads nowhere");
      if (depth >= kMaxDepth) return Fail(why, place + ": " + std::strerror(ELOOP));
      if (!TrustedWay(target.get(), depth + 1, why)) return false;
    } else if (!S_ISDIR(info.st_mode)) {
      return true;  // the way ends at a file of theirs: nothing can be made, nor steered, beyond
    } else if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (info.st_mode & S_ISVTX) == 0) {
      return Fail(why, place + " may be written by others than its owner");
    }

    while (at < path.size() && path[at] == '/') ++at;
    if (at >= path.size()) return true;
    const std::size_t end = std::min(path.find('/', at), path.size());
    const std::string part = path.substr(at, end - at);
    at = end;
    if (part == ".") continue;
    // Where ".." leads depends on the links before it; such a way is not judged.
    if (part == "..") return Fail(why, path + " goes up a folder (\"..\") on its way");
    prefix += "/" + part;
  }
}

}  // namespace

bool RunningAsRoot() {
  return ::geteuid() == 0;
}

bool WayIsTrusted(const std::string& path, std::string* why) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  if (error) return Fail(why, path + ": " + error.message());
  return TrustedWay(absolute.string(), 0, why);
}

bool MakePrivateFolder(const std::string& folder, std::string* why) {
  const bool root = RunningAsRoot();
  if (root && !WayIsTrusted(folder, why)) return false;
  for (std::size_t at = folder.find('/', 1); at != std::string::npos;
       at = folder.find('/', at + 1)) {
    ::mkdir(folder.substr(0, at).c_str(), 0700);
  }
  ::mkdir(folder.c_str(), 0700);
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0) return Fail(why, folder + ": " + std::strerror(errno));
  if (!S_ISDIR(info.st_mode)) return Fail(why, folder + " is not a folder");
  // What was there already or came meanwhile is judged as a whole once more.
  return !root || WayIsTrusted(folder, why);
}

}  // namespace zelta
