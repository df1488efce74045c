/*
 * Keeps finished runs as lines of a JSON file and reads them back. On the way in, KeepInHistory
 * asks the setting, finds the path and hands the line to AppendHistoryLine, which checks the
 * file's last byte, writes, syncs and, if need be, cuts back within one turn of the lock. On the
 * way out, ScanHistory splits the file into lines, takes each through ParseHistoryLine and the
 * filter, and calls back per run; ReadHistory collects those calls. Fields are read through
 * ObjectAt and TextAt, so a missing or wrongly typed one becomes null or empty text instead of an
 * exception.
 */
#include "app/record/history.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "app/record/json_text.h"
#include "app/record/run_record.h"
#include "platform/file_lock.h"
#include "platform/private_folders.h"
#include "platform/state_place.h"
#include "util/os_info.h"

namespace zelta {

namespace {

// One lasting null, so that ObjectAt can return a reference even when there is nothing to refer
// to.
const nlohmann::json& Null() {
  static const nlohmann::json null;
  return null;
}

// Text that is too short gives false, not a read past its end, so callers may ask before they know
// the length.
bool Digits(const std::string& text, std::size_t at, std::size_t count) {
  if (at + count > text.size()) return false;
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  return true;
}

// Runs record "YYYY-MM-DDThh:mm:ssZ"; a shorter moment compares as its start.
bool StartedSince(const std::string& startedAt, const std::string& since) {
  // Text order is time order here, since the fields have fixed widths and the largest unit comes
  // first. The Z is dropped because it sorts after ':': with the bound "2026-03-15T14:05Z" a run
  // at "2026-03-15T14:05:09Z" would compare as earlier and be left out.
  std::string bound = since;
  if (!bound.empty() && bound.back() == 'Z') bound.pop_back();
  return startedAt.compare(0, std::string::npos, bound) >= 0;
}

// Read under the writer's turn: no other writer can add to the file meanwhile.
bool EndsWithLineEnd(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  // A file that cannot be opened or is empty counts as ended, so that no blank line is put at its
  // start.
  if (!in || in.tellg() <= 0) return true;
  in.seekg(-1, std::ios::end);
  return in.get() == '\n';
}

}  // namespace

bool HistoryTurnedOff() {
  OSInfo osInfo;
  char buffer[OSInfo::kRegistryBufferSize] = {};
  if (!osInfo.ReadRegistryString("ZELTA", "HISTORY", buffer)) return false;
  std::string value(buffer, strnlen(buffer, sizeof buffer));
  const std::size_t begin = value.find_first_not_of(" \t");
  const std::size_t end = value.find_last_not_of(" \t");
  // A value of blanks alone becomes empty text, which leaves the history on; " OFF " becomes "off"
  // after the next step.
  value = begin == std::string::npos ? std::string() : value.substr(begin, end - begin + 1);
  for (char& c : value) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return value == "off" || value == "0";
}

std::string KeepInHistory(const RunRecord& run) {
  if (HistoryTurnedOff()) return {};
  std::string error;
  const std::string path = HistoryFilePath(&error);
  if (!path.empty() && AppendHistoryLine(path, HistoryLineJson(run, HostName()), &error)) return {};
  return "The run was not kept in the history: " + error;
}

bool AppendHistoryLine(const std::string& path, const nlohmann::ordered_json& line,
                       std::string* error) {
  const auto fail = [&](const std::string& why) {
    if (error != nullptr) *error = why;
    return false;
  };
  if (path.empty()) return fail("no place for the history is known");
  const std::filesystem::path file(path);
  std::string why;
  // Serials, operators and asset tags are for the user alone.
  if (file.has_parent_path() && !MakePrivateFolder(file.parent_path().string(), &why)) {
    return fail("cannot keep " + path + ": " + why);
  }
  std::FILE* stream = OpenForAppending(path.c_str(), {.createMode = 0600}, &why);
  if (stream == nullptr) return fail("cannot open " + path + ": " + why);
  // Unbuffered: every byte is either in the file or reported, and a cut leaves nothing behind.
  std::setvbuf(stream, nullptr, _IONBF, 0);
  // `cat` of the history puts its lines on a terminal too.
  std::string text = JsonTextOf(line, -1) + "\n";
  // Declared outside the block because the block's end also ends the lock's life, before fclose
  // closes the stream the lock was made on.
  bool written = false;
  {
    // Without the turn (a reader holding it too long) the line still goes out in one write.
    ScopedFileLock turn(stream);
    // A file whose last line lacks its end (edited by hand, say) must not swallow this one.
    if (!EndsWithLineEnd(path)) text.insert(0, 1, '\n');
    written = std::fwrite(text.data(), 1, text.size(), stream) == text.size();
    // Stored as a log record is: a run that was reported kept is on the disk.
    written = turn.Sync() && written;
    // A short write and a failed sync both lead here, inside the lock's block, so that the cut
    // comes before the turn is given up.
    if (!written) turn.CutBack();
  }
  const bool closed = std::fclose(stream) == 0;
  if (!written || !closed) return fail("cannot write " + path);
  return true;
}

bool IsHistoryDate(const std::string& text) {
  if (!(Digits(text, 0, 4) && text.size() >= 10 && text[4] == '-' && Digits(text, 5, 2) &&
        text[7] == '-' && Digits(text, 8, 2))) {
    return false;
  }
  // What follows the ten characters of the date. Once a closing Z is off, "T14:05" has 6
  // characters and "T14:05:09" has 9; other lengths are refused.
  std::string rest = text.substr(10);
  if (rest.empty()) return true;
  if (rest.back() == 'Z') rest.pop_back();
  if (rest.size() == 6)
    return rest[0] == 'T' && Digits(rest, 1, 2) && rest[3] == ':' && Digits(rest, 4, 2);
  return rest.size() == 9 && rest[0] == 'T' && Digits(rest, 1, 2) && rest[3] == ':' &&
         Digits(rest, 4, 2) && rest[6] == ':' && Digits(rest, 7, 2);
}

// Parsing is told not to throw: a damaged line gives a discarded value, for which ObjectAt returns
// null, and the version test fails. A version from 1 to INT_MAX is required, which lets
// ScanHistory read it as an int. The output is overwritten even when the answer is false.
bool ParseHistoryLine(const std::string& line, nlohmann::json* run) {
  *run = nlohmann::json::parse(line, nullptr, false);
  const nlohmann::json& version = ObjectAt(*run, "formatVersion");
  return !run->is_discarded() && run->is_object() && version.is_number_integer() &&
         version.get<long long>() >= 1 && version.get<long long>() <= INT_MAX;
}

// Both callbacks are called without a test, so both must hold a function.
HistoryScan ScanHistory(const std::string& path, const HistoryFilter& filter,
                        const std::function<void(const nlohmann::json& run)>& each,
                        const std::function<void(const std::string& warning)>& warn) {
  HistoryScan scan;
  std::FILE* in = std::fopen(path.c_str(), "rb");
  // A file that cannot be opened is told only by found staying false; neither callback is called.
  if (in == nullptr) return scan;
  scan.found = true;
  std::size_t number = 0;
  std::size_t newer = 0;
  int newestVersion = 0;
  const auto take = [&](std::string& line, bool tooLong) {
    // Blank and skipped lines count too, so the number in a warning is the line's place in the
    // file.
    ++number;
    const std::string where = path + ":" + std::to_string(number);
    if (tooLong) {
      warn(where + ": skipped, longer than any run this program writes");
      return;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) return;
    nlohmann::json run;
    if (!ParseHistoryLine(line, &run)) {
      warn(where + ": skipped, not a run this program can read");
      return;
    }
    const nlohmann::json& version = ObjectAt(run, "formatVersion");
    if (version.get<int>() > kRunFormatVersion) {
      // Counted before the filter, so the closing warning covers the newer lines that the filter
      // leaves out as well. The run itself goes on like the others.
      ++newer;
      newestVersion = std::max(newestVersion, version.get<int>());
    }
    if (!filter.serial.empty() && TextAt(ObjectAt(run, "drive"), "serial") != filter.serial) {
      return;
    }
    // A run without a startedAt sorts before every date, so it is left out once a start is asked
    // for.
    if (!filter.since.empty() && !StartedSince(TextAt(run, "startedAt"), filter.since)) return;
    // Tested last, so that simulatedLeftOut counts only runs the serial and the date let through.
    // Only a JSON true makes a run simulated; a missing field does not.
    if (!filter.includeSimulated && ObjectAt(run, "simulated") == true) {
      ++scan.simulatedLeftOut;
      return;
    }
    ++scan.runs;
    each(run);
  };
  // One line at a time, however long the file: a line is held only up to the longest a run can
  // take, and the rest of a longer one is passed over.
  std::vector<char> buffer(std::size_t{64} << 10);
  std::string line;
  bool tooLong = false;
  for (std::size_t got; (got = std::fread(buffer.data(), 1, buffer.size(), in)) > 0;) {
    const char* at = buffer.data();
    const char* end = at + got;
    while (at < end) {
      const char* newline =
          static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)));
      const char* stop = newline != nullptr ? newline : end;
      if (!tooLong) {
        // A line cut by the end of the buffer gathers here over several reads until its newline
        // comes.
        line.append(at, stop);
        if (line.size() > kMaxHistoryLine) {
          tooLong = true;
          // The swap gives the memory back, which clear need not do; from here to the newline the
          // pieces are passed over.
          std::string().swap(line);
        }
      }
      if (newline == nullptr) break;
      take(line, tooLong);
      line.clear();
      tooLong = false;
      at = newline + 1;
    }
  }
  // A last line without its newline is still taken. When the file ends in a newline, line is empty
  // and tooLong false, so nothing is taken twice.
  if (!line.empty() || tooLong) take(line, tooLong);
  if (std::ferror(in) != 0) scan.readError = "cannot read " + path + ": " + std::strerror(errno);
  std::fclose(in);
  if (newer != 0) {
    warn(path + ": " + std::to_string(newer) + " run(s) written in format " +
         std::to_string(newestVersion) + " by a newer ZELTA; only what format " +
         std::to_string(kRunFormatVersion) + " knows of them is shown");
  }
  return scan;
}

HistoryContents ReadHistory(const std::string& path, const HistoryFilter& filter) {
  HistoryContents contents;
  // The runs are copied because the reference handed to the callback lasts only for that call.
  const HistoryScan scan = ScanHistory(
      path, filter, [&](const nlohmann::json& run) { contents.runs.push_back(run); },
      [&](const std::string& warning) { contents.warnings.push_back(warning); });
  contents.found = scan.found;
  contents.simulatedLeftOut = scan.simulatedLeftOut;
  return contents;
}

std::string TextAt(const nlohmann::json& object, const char* key) {
  const nlohmann::json& value = ObjectAt(object, key);
  return value.is_string() ? value.get<std::string>() : std::string();
}

// The result refers into object or to the shared null, so object must outlive it. Lookups can be
// nested without a check between them, as a null gives null again.
const nlohmann::json& ObjectAt(const nlohmann::json& object, const char* key) {
  if (!object.is_object()) return Null();
  const auto found = object.find(key);
  return found != object.end() ? *found : Null();
}

}  // namespace zelta
