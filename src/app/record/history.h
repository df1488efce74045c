#pragma once
// The history of runs: one JSON line per run of a drive, appended whole by every front end, read
// back by the history and report commands.

#include <cstddef>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace zelta {

struct RunRecord;

// The setting HISTORY under the program's settings (beside LOG_PATH): "off" or "0" turns the
// history off for the window and zelta-cli alike.
bool HistoryTurnedOff();
// Appends the run's line to the history file unless the setting turns it off. Empty when it was
// kept (or was not to be); otherwise the warning to show. The run itself is not affected.
std::string KeepInHistory(const RunRecord& run);

// Appends the line under the lock every writer of the file takes, so that lines of several
// threads and processes never split or mix, and stores it on the disk before the turn ends;
// creates the file and its folder when missing. A line that cannot be written and stored whole is
// cut off again, so that no partial line stays behind. False, with why, when it was not written.
bool AppendHistoryLine(const std::string& path, const nlohmann::ordered_json& line,
                       std::string* error);

struct HistoryFilter {
  std::string serial;  // only runs of the drive with this serial; empty: all
  std::string since;   // only runs started at or after this UTC date or time; empty: all
  // Runs on the simulated PC tested no real drive: left out unless asked for.
  bool includeSimulated = false;
};

// "2026-03-15", "2026-03-15T14:05", "2026-03-15T14:05:09" and the same with "Z": a moment in UTC
// as runs record it.
bool IsHistoryDate(const std::string& text);

// A run's line is about 1.5 KB; a line longer than this is nobody's run.
inline constexpr std::size_t kMaxHistoryLine = std::size_t{4} << 20;

struct HistoryScan {
  bool found = false;                // the file was there and could be opened
  std::size_t runs = 0;              // handed on
  std::string readError;             // why reading stopped before the end; empty when it got there
  std::size_t simulatedLeftOut = 0;  // runs that passed the filter but for being simulated
};

// Reads the history one line at a time, in the file's order, and hands each run that passes the
// filter to each; memory stays that of one line, however long the history. A line that is not a
// run object (or is longer than any run) is skipped with a warning and left as it is; lines of a
// newer format are read as far as this version knows them, with one warning at the end.
HistoryScan ScanHistory(const std::string& path, const HistoryFilter& filter,
                        const std::function<void(const nlohmann::json& run)>& each,
                        const std::function<void(const std::string& warning)>& warn);

struct HistoryContents {
  bool found = false;                 // the file was there and could be read
  std::vector<nlohmann::json> runs;   // the runs that pass the filter, in the file's order
  std::vector<std::string> warnings;  // lines skipped, lines of a newer format
  std::size_t simulatedLeftOut = 0;   // runs that passed the filter but for being simulated
};

// One line of the history (without its line end): true, with the run, when it is a run object
// of any format version this program can read as far as it knows it.
bool ParseHistoryLine(const std::string& line, nlohmann::json* run);

// The same as ScanHistory, all the runs in memory: for a history known to be small.
HistoryContents ReadHistory(const std::string& path, const HistoryFilter& filter);

// Field readers that never throw, for lines whose layout may be newer or damaged.
std::string TextAt(const nlohmann::json& object, const char* key);
const nlohmann::json& ObjectAt(const nlohmann::json& object, const char* key);

}  // namespace zelta
