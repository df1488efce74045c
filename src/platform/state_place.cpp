/*
 * Works out where the history of runs is kept and what the machine is called. Each function
 * answers with an empty string when it fails, so callers test the result. On Windows one
 * environment variable settles the folder; elsewhere the candidates are listed in order of
 * preference and the first acceptable one is used.
 */
#include "platform/state_place.h"

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/private_folders.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>

#include "platform/linux/accounts.h"
#endif

namespace zelta {

#ifdef _WIN32
namespace {

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

}  // namespace
#endif

std::string HistoryFilePath(std::string* problem) {
#ifdef _WIN32
  const std::string base = Environment("LOCALAPPDATA");
  if (base.empty()) {
    if (problem != nullptr) *problem = "LOCALAPPDATA is not set";
    return {};
  }
  return (std::filesystem::path(base) / "ZELTA" / "history.jsonl").string();
#else
  return ChooseHistoryPath(std::getenv("XDG_STATE_HOME"), std::getenv("HOME"),
                           linux_os::AccountHome(), problem);
#endif
}

std::string ChooseHistoryPath(const char* xdgStateHome, const char* home,
                              const std::string& accountHome, std::string* problem) {
  // A relative value is to be ignored, as for every XDG base directory.
  const auto absolute = [](const std::string& value) {
    // XDG_STATE_HOME=state, being relative, counts as not set, and the choice falls to HOME.
    return !value.empty() && std::filesystem::path(value).is_absolute();
  };
  const bool root = RunningAsRoot();
  std::vector<std::filesystem::path> bases;
  // A place named on purpose is the place, or none; only a home of someone else's (sudo -E, su
  // without -) gives way to the account's own, as for the settings.
  if (xdgStateHome != nullptr && absolute(xdgStateHome)) {
    bases.emplace_back(xdgStateHome);
  } else {
    if (home != nullptr && absolute(home)) {
      bases.push_back(std::filesystem::path(home) / ".local" / "state");
    }
    // Second in the list, so it is reached only when HOME gave no base or its folder was refused
    // below.
    if (root && absolute(accountHome)) {
      bases.push_back(std::filesystem::path(accountHome) / ".local" / "state");
    }
  }
  std::string why;
  for (const std::filesystem::path& base : bases) {
    const std::filesystem::path folder = base / "zelta";
    // Without root the first base is taken unchecked: HOME=/home/user gives
    // /home/user/.local/state/zelta/history.jsonl.
    if (!root || WayIsTrusted(folder.string(), &why)) return (folder / "history.jsonl").string();
  }
  if (problem != nullptr) {
    *problem = bases.empty() ? "no place for it is known (neither XDG_STATE_HOME nor HOME is set)"
                             : "no place for it is root's alone (" + why + ")";
  }
  return {};
}

std::string HostName() {
#ifdef _WIN32
  char name[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD size = sizeof name;
  // On success size comes back as the length without the terminator.
  if (GetComputerNameA(name, &size) == FALSE) return {};
  return std::string(name, size);
#else
  char name[256] = {};
  // The last byte is held back and stays zero, so a name cut to fit still ends.
  if (gethostname(name, sizeof name - 1) != 0) return {};
  return name;
#endif
}

}  // namespace zelta
