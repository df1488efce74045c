#pragma once
// Where the program keeps what it records for the user, and the name of the machine it ran on.

#include <string>

namespace zelta {

// The history of runs: $XDG_STATE_HOME/zelta/history.jsonl (by default
// ~/.local/state/zelta/history.jsonl); on Windows %LOCALAPPDATA%\ZELTA\history.jsonl. Empty, with
// `problem` saying why, when the system names no such place.
std::string HistoryFilePath(std::string* problem = nullptr);

// The same choice from given values (null when not set) and the home folder of the user's
// account (empty when there is none). Run as root, a place is taken only where nobody else can
// steer the way to it, so that under sudo -E or su another user's folders are passed over for
// the account's own.
std::string ChooseHistoryPath(const char* xdgStateHome, const char* home,
                              const std::string& accountHome, std::string* problem);

// The machine's name as the system knows it; empty when it cannot say.
std::string HostName();

}  // namespace zelta
