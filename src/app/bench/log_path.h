#pragma once
// Where a run's log record goes: the setting LOG_PATH, the operator's own file, and a file per
// drive when several drives are tested.

#include <optional>
#include <string>

#include "app/record/run_record.h"
#include "app/self_test_run.h"
#include "app/test_log.h"

namespace zelta {

class OperatorBoxes;
class OSInfo;

// The program's settings key, and the value that holds the log file's path.
inline constexpr char kSettingsKey[] = "ZELTA";
inline constexpr char kLogPathValue[] = "LOG_PATH";

// LOG_PATH without its surrounding blanks and control characters; empty when it is not stored.
std::optional<std::string> ReadLogPathSetting(const OSInfo& osInfo);

// The file a bench logs to: the operator's file when one is given, else the stored LOG_PATH (empty
// when none is stored). With several drives it is each drive's pattern (LogPathForDrive).
std::string BenchLogPath(const std::string& operatorsFile);

// Where a drive's log record goes when several drives are tested: "{drive}" in the pattern becomes
// the drive's index; a pattern without it gets "-drive<index>" before the file name's extension.
std::string LogPathForDrive(const std::string& pattern, int index);
// The same with a name for the drive in place of its index.
std::string LogPathForDrive(const std::string& pattern, const std::string& name);

// The run's record, as the window writes it: into the target, problems told through the boxes
// (neither is copied: both outlive the run), and then the real file it went to (ShowInfo) or why
// it did not (ShowError), for a bench whose stored or linked path may lead elsewhere. What became
// of each record is noted in log (when given).
RunRecordWriter LogRecordWriter(const LogTarget& target, OperatorBoxes& boxes,
                                WrittenFile* log = nullptr);
// Adds one record's fate to what the log of a run shows: the first failure stands.
void NoteLogRecord(LogOutcome outcome, const LogWriteDetails& details, WrittenFile* log);

}  // namespace zelta
