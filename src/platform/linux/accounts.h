#pragma once
// The system's user accounts, as far as the program names them.

#include <sys/types.h>

#include <string>

namespace zelta::linux_os {

// "name (uid N)", or "uid N" for a number without an account.
std::string UserText(uid_t uid);

// The home folder of the effective user's account; empty when there is none.
std::string AccountHome();

}  // namespace zelta::linux_os
