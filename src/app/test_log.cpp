#include "app/test_log.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "app/operator_boxes.h"
#include "platform/file_lock.h"

namespace zelta {

namespace {

constexpr char kLineEnd[] = "\r\n";

std::string FormatTime(const char* format, const std::tm& when) {
  char text[128];
  const std::size_t length = std::strftime(text, sizeof text, format, &when);
  return std::string(text, length);
}

const char* TokenOf(std::uint8_t result) {
  if (result == 1) return "PASS ";
  if (result == 0) return "FAIL ";
  return "N/A  ";
}

std::FILE* OpenForLog(const char* path, std::string* why) {
  return OpenForAppending(path, {.followOwnLinks = true}, why);
}

}  // namespace

std::string WithoutZoneName(std::string time, const std::string& zone) {
  if (zone.empty()) return time;
  const std::size_t at = time.find(zone);
  if (at == std::string::npos) return time;
  std::size_t begin = at;
  std::size_t end = at + zone.size();
  // Take one blank that separated the name from the rest with it.
  if (end < time.size() && time[end] == ' ') {
    ++end;
  } else if (begin > 0 && time[begin - 1] == ' ') {
    --begin;
  }
  time.erase(begin, end - begin);
  return time;
}

std::string FormatLogRecord(const std::uint8_t* results, int count, std::time_t when) {
  // Runs of several drives write their records from their own threads: no shared result buffer.
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &when);
#else
  localtime_r(&when, &local);
#endif
  const std::string date = FormatTime("%x", local);
  const std::string time = WithoutZoneName(FormatTime("%X", local), FormatTime("%Z", local));

  std::string record = "TEST DATE - " + date + " " + time + kLineEnd;
  record += std::string(36, '-') + kLineEnd;
  for (int i = 0; i < count && results != nullptr; ++i) record += TokenOf(results[i]);
  record += kLineEnd;
  record += kLineEnd;
  return record;
}

LogOutcome WriteTestLog(const LogTarget& target, const std::uint8_t* results, int count,
                        OperatorBoxes& boxes, LogWriteDetails* details) {
  return WriteTestLog(target, results, count, boxes, OpenForLog, details);
}

LogOutcome WriteTestLog(const LogTarget& target, const std::uint8_t* results, int count,
                        OperatorBoxes& boxes, LogFileOpener open, LogWriteDetails* details) {
  LogWriteDetails ignored;
  LogWriteDetails& told = details != nullptr ? *details : ignored;
  told = {};
  if (!target.saveLog) return LogOutcome::NotTicked;
  const std::string& path = target.path;
  if (path.empty()) {
    boxes.ShowWarning("Log file path not set yet !");
    return LogOutcome::PathNotSet;
  }

  std::error_code error;
  const bool exists = std::filesystem::is_regular_file(path, error);
  // Binary mode on every platform: the record carries its own CR LF. A missing file is created by
  // appending too, so that a record another writer has just put into a new file is never emptied
  // away again.
  errno = 0;
  std::FILE* file = open(path.c_str(), &told.reason);
  told.refused = file == nullptr && (errno == ELOOP || errno == EMLINK);
  auto cannotOpen = [&] {
    boxes.ShowError(exists ? "Unable to open file !" : "Unable to create file !");
    return exists ? LogOutcome::OpenFailed : LogOutcome::CreateFailed;
  };
  if (file == nullptr) return cannotOpen();
  // Nothing waits in a buffer: a record cut back after a failed write is not written later.
  std::setvbuf(file, nullptr, _IONBF, 0);

  const std::string record = FormatLogRecord(results, count, std::time(nullptr));
  bool written = false;
  {
    // The whole record goes out in one turn, so that records of several writers never mix; a
    // reader who keeps the file locked delays the run a few seconds at most.
    ScopedFileLock turn(file);
    if (turn.TimedOut()) {
      std::fclose(file);
      told.reason = "another program kept it locked for longer than the writer waits";
      return cannotOpen();
    }
    written = std::fwrite(record.data(), 1, record.size(), file) == record.size();
    // A full disk may show only when the data are stored, still within the turn.
    written = turn.Sync() && written;
    if (!written) {
      told.reason = std::strerror(errno);
      turn.CutBack();  // the file never holds part of a record
    }
  }
  told.file = NameOfOpenFile(file, path);
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed) {
    if (told.reason.empty()) told.reason = std::strerror(errno);
    told.file.clear();
    boxes.ShowError("Unable to write file !");
    return LogOutcome::WriteFailed;
  }
  return LogOutcome::Written;
}

}  // namespace zelta
