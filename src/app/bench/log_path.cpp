/*
 * Settles which file a run's log record goes to, and turns the outcome of each write into a
 * message and a note. BenchLogPath picks the path or pattern, and LogPathForDrive makes one
 * drive's path of it. The function that LogRecordWriter returns writes a record to its target,
 * hands the outcome to NoteLogRecord and then tells the boxes.
 */
#include "app/bench/log_path.h"

#include "app/operator_boxes.h"
#include "app/startup.h"
#include "util/os_info.h"
#include "util/printable.h"

namespace zelta {

namespace {

constexpr char kDrivePlaceholder[] = "{drive}";

}  // namespace

std::optional<std::string> ReadLogPathSetting(const OSInfo& osInfo) {
  char buffer[OSInfo::kRegistryBufferSize] = {};
  if (!osInfo.ReadRegistryString(kSettingsKey, kLogPathValue, buffer)) return std::nullopt;
  return TrimLogPath(buffer, sizeof buffer);
}

std::string BenchLogPath(const std::string& operatorsFile) {
  if (!operatorsFile.empty()) return operatorsFile;
  return ReadLogPathSetting(OSInfo()).value_or(std::string());
}

std::string LogPathForDrive(const std::string& pattern, int index) {
  return LogPathForDrive(pattern, std::to_string(index));
}

std::string LogPathForDrive(const std::string& pattern, const std::string& name) {
  if (pattern.empty()) return pattern;
  std::string path = pattern;
  bool replaced = false;
  // The search goes on after the name just put in, so a name that itself holds the placeholder is
  // not replaced again and the loop ends.
  for (std::size_t at = path.find(kDrivePlaceholder); at != std::string::npos;
       at = path.find(kDrivePlaceholder, at + name.size())) {
    path.replace(at, sizeof kDrivePlaceholder - 1, name);
    replaced = true;
  }
  if (replaced) return path;
  // Stored paths may be Windows paths on any system.
  const std::size_t slash = path.find_last_of("/\\");
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t dot = path.rfind('.');
  // The dot counts only past the first character of the file name. With the name 2, "a/run.txt"
  // becomes "a/run-drive2.txt", while "logs.d/run" and "a/.log" get the suffix at their end.
  const std::size_t insertAt = dot != std::string::npos && dot > nameStart ? dot : path.size();
  return path.insert(insertAt, "-drive" + name);
}

RunRecordWriter LogRecordWriter(const LogTarget& target, OperatorBoxes& boxes, WrittenFile* log) {
  // The log pointer is kept too, so its WrittenFile must live as long as the returned function is
  // used.
  return [&target, &boxes, log](const RunResults& results) {
    LogWriteDetails details;
    const LogOutcome outcome = WriteTestLog(target, results.data(), kItemCount, boxes, &details);
    if (log != nullptr) NoteLogRecord(outcome, details, log);
    // A stored path, or one that leads through a link, may name another file than it seems to.
    if (outcome == LogOutcome::Written) {
      boxes.ShowInfo("Log record appended to " + Printable(details.file));
    } else if (!details.reason.empty()) {
      boxes.ShowError("Log file " + Printable(target.path) + ": " + Printable(details.reason));
    }
  };
}

void NoteLogRecord(LogOutcome outcome, const LogWriteDetails& details, WrittenFile* log) {
  if (outcome == LogOutcome::Written) {
    ++log->records;
    // After a loss the failure's status stays, though this record is still counted.
    if (!log->Lost()) log->status = "written";
    return;
  }
  if (outcome == LogOutcome::NotTicked || log->Lost()) return;
  log->status = outcome == LogOutcome::PathNotSet     ? "path-not-set"
                : outcome == LogOutcome::OpenFailed   ? "cannot-open"
                : outcome == LogOutcome::CreateFailed ? "cannot-create"
                                                      : "cannot-write";
  log->error = details.reason;
}

}  // namespace zelta
