/*
 * Works out the history file's path from environment variables, creating nothing on disk, and asks
 * the system for the machine's name. An empty string reports failure in both.
 */
#include "platform/state_place.h"

#include <cstdlib>
#include <filesystem>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace zelta {

namespace {

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  // An unset variable becomes empty text, because building a std::string from null is undefined.
  return value != nullptr ? value : "";
}

}  // namespace

std::string HistoryFilePath() {
#ifdef _WIN32
  const std::string base = Environment("LOCALAPPDATA");
  if (base.empty()) return {};
  return (std::filesystem::path(base) / "ZELTA" / "history.jsonl").string();
#else
  std::filesystem::path base = Environment("XDG_STATE_HOME");
  // A relative value is to be ignored, as for every XDG base directory.
  if (base.empty() || base.is_relative()) {
    const std::string home = Environment("HOME");
    if (home.empty()) return {};
    base = std::filesystem::path(home) / ".local" / "state";
  }
  return (base / "zelta" / "history.jsonl").string();
#endif
}

std::string HostName() {
#ifdef _WIN32
  char name[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD size = sizeof name;
  if (GetComputerNameA(name, &size) == FALSE) return {};
  return std::string(name, size);
#else
  char name[256] = {};
  // The last byte is kept back from the call and stays zero, so a name cut to fit is still
  // terminated.
  if (gethostname(name, sizeof name - 1) != 0) return {};
  return name;
#endif
}

}  // namespace zelta
