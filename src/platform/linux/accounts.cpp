/*
 * Turns a user id into text and finds the effective user's home folder, both through one reentrant
 * password database lookup whose texts are copied into the returned string before the local buffer
 * goes.
 */
#include "platform/linux/accounts.h"

#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace zelta::linux_os {

namespace {

// The account's entry, or null; `buffer` holds its texts.
passwd* Account(uid_t uid, passwd* entry, std::vector<char>& buffer) {
  buffer.resize(16384);
  passwd* found = nullptr;
  // An unknown uid gives 0 with `found` still null, a failed lookup gives an error number; callers
  // see null for both.
  if (::getpwuid_r(uid, entry, buffer.data(), buffer.size(), &found) != 0) return nullptr;
  return found;
}

}  // namespace

std::string UserText(uid_t uid) {
  std::vector<char> buffer;
  passwd entry{};
  const passwd* found = Account(uid, &entry, buffer);
  std::string number = "uid " + std::to_string(uid);
  if (found == nullptr || found->pw_name == nullptr) return number;
  return std::string(found->pw_name) + " (" + number + ")";
}

std::string AccountHome() {
  std::vector<char> buffer;
  passwd entry{};
  const passwd* found = Account(::geteuid(), &entry, buffer);
  if (found == nullptr || found->pw_dir == nullptr) return {};
  return found->pw_dir;
}

}  // namespace zelta::linux_os
