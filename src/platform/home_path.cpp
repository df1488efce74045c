/*
 * Swaps a leading tilde word for the home folder found in the environment or the account database.
 */
#include "platform/home_path.h"

#ifndef _WIN32
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>
#endif

namespace zelta {

std::string ExpandHome(const std::string& path) {
#ifdef _WIN32
  return path;
#else
  if (path.empty() || path[0] != '~') return path;
  const std::size_t slash = path.find('/');
  // "~ann/x.log" has its slash at 4, leaving the 3 characters "ann"; "~/x.log" leaves none.
  const std::string user =
      path.substr(1, slash == std::string::npos ? std::string::npos : slash - 1);
  const std::string rest = slash == std::string::npos ? std::string() : path.substr(slash);
  std::string home;
  if (user.empty()) {
    const char* value = std::getenv("HOME");
    if (value != nullptr) home = value;
  } else {
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    // An unknown name also returns 0, with found left null.
    if (getpwnam_r(user.c_str(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr && found->pw_dir != nullptr) {
      home = found->pw_dir;
    }
  }
  // An empty HOME ends here too, else "~/x.log" would become "/x.log".
  if (home.empty()) return path;
  return home + rest;
#endif
}

}  // namespace zelta
