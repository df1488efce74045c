#include "app/record/history.h"

#include <algorithm>
#include <cctype>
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

const nlohmann::json& Null() {
  static const nlohmann::json null;
  return null;
}

bool Digits(const std::string& text, std::size_t at, std::size_t count) {
  if (at + count > text.size()) return false;
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  return true;
}

// Runs record "YYYY-MM-DDThh:mm:ssZ"; a shorter moment compares as its start.
bool StartedSince(const std::string& startedAt, const std::string& since) {
  std::string bound = since;
  if (!bound.empty() && bound.back() == 'Z') bound.pop_back();
  return startedAt.compare(0, std::string::npos, bound) >= 0;
}

// Read under the writer's turn: no other writer can add to the file meanwhile.
bool EndsWithLineEnd(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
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
  bool written = false;
  {
    // Without the turn (a reader holding it too long) the line still goes out in one write.
    ScopedFileLock turn(stream);
    // A file whose last line lacks its end (edited by hand, say) must not swallow this one.
    if (!EndsWithLineEnd(path)) text.insert(0, 1, '\n');
    written = std::fwrite(text.data(), 1, text.size(), stream) == text.size();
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
  std::string rest = text.substr(10);
  if (rest.empty()) return true;
  if (rest.back() == 'Z') rest.pop_back();
  if (rest.size() == 6)
    return rest[0] == 'T' && Digits(rest, 1, 2) && rest[3] == ':' && Digits(rest, 4, 2);
  return rest.size() == 9 && rest[0] == 'T' && Digits(rest, 1, 2) && rest[3] == ':' &&
         Digits(rest, 4, 2) && rest[6] == ':' && Digits(rest, 7, 2);
}

bool ParseHistoryLine(const std::string& line, nlohmann::json* run) {
  *run = nlohmann::json::parse(line, nullptr, false);
  const nlohmann::json& version = ObjectAt(*run, "formatVersion");
  return !run->is_discarded() && run->is_object() && version.is_number_integer() &&
         version.get<long long>() >= 1 && version.get<long long>() <= INT_MAX;
}

HistoryContents ReadHistory(const std::string& path, const HistoryFilter& filter) {
  HistoryContents contents;
  std::ifstream in(path, std::ios::binary);
  if (!in) return contents;
  contents.found = true;
  std::string line;
  std::size_t number = 0;
  std::size_t newer = 0;
  int newestVersion = 0;
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    nlohmann::json run;
    if (!ParseHistoryLine(line, &run)) {
      contents.warnings.push_back(path + ":" + std::to_string(number) +
                                  ": skipped, not a run this program can read");
      continue;
    }
    const nlohmann::json& version = ObjectAt(run, "formatVersion");
    if (version.get<int>() > kRunFormatVersion) {
      ++newer;
      newestVersion = std::max(newestVersion, version.get<int>());
    }
    if (!filter.serial.empty() && TextAt(ObjectAt(run, "drive"), "serial") != filter.serial) {
      continue;
    }
    if (!filter.since.empty() && !StartedSince(TextAt(run, "startedAt"), filter.since)) continue;
    if (!filter.includeSimulated && ObjectAt(run, "simulated") == true) {
      ++contents.simulatedLeftOut;
      continue;
    }
    contents.runs.push_back(std::move(run));
  }
  if (newer != 0) {
    contents.warnings.push_back(path + ": " + std::to_string(newer) + " run(s) written in format " +
                                std::to_string(newestVersion) +
                                " by a newer ZELTA; only what format " +
                                std::to_string(kRunFormatVersion) + " knows of them is shown");
  }
  return contents;
}

std::string TextAt(const nlohmann::json& object, const char* key) {
  const nlohmann::json& value = ObjectAt(object, key);
  return value.is_string() ? value.get<std::string>() : std::string();
}

const nlohmann::json& ObjectAt(const nlohmann::json& object, const char* key) {
  if (!object.is_object()) return Null();
  const auto found = object.find(key);
  return found != object.end() ? *found : Null();
}

}  // namespace zelta
