#pragma once
// Where the program keeps what it records for the user, and the name of the machine it ran on.

#include <string>

namespace zelta {

// The history of runs: $XDG_STATE_HOME/zelta/history.jsonl (by default
// ~/.local/state/zelta/history.jsonl); on Windows %LOCALAPPDATA%\ZELTA\history.jsonl. Empty when
// the system names no such place.
std::string HistoryFilePath();

// The machine's name as the system knows it; empty when it cannot say.
std::string HostName();

}  // namespace zelta
