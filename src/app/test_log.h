#pragma once
// The test log: one four-line record (CR LF line ends) appended per complete run.
//
// The date and time are written with the C library's %x and %X under the LC_TIME locale in force,
// so a front end that wants the operator's formats calls setlocale(LC_TIME, "") once at start.

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>

namespace zelta {

class OperatorBoxes;

enum class LogOutcome { NotTicked, PathNotSet, OpenFailed, CreateFailed, WriteFailed, Written };

// "PASS ", "FAIL " or "N/A  " per result, the date in the user's short date format and the time
// in the user's long time format.
std::string FormatLogRecord(const std::uint8_t* results, int count, std::time_t when);
// Some locales put the time-zone name into their time format; the record carries none.
std::string WithoutZoneName(std::string time, const std::string& zone);

// chkSaveLog and logPath as they stand when the record is written.
struct LogTarget {
  bool saveLog = false;
  std::string path;
};

// What became of a record beyond the outcome: where it went, or why it did not.
struct LogWriteDetails {
  std::string file;      // the file the record was appended to, as the system names it
  std::string reason;    // why it was not written, in words; empty when there is nothing to add
  bool refused = false;  // the program's own rules refused the file (a link it does not follow,
                         // several hard links when run as root), not the system
};

// Appends the record to the target's path when Save Log is ticked, and tells the operator through
// the boxes when it cannot. A symbolic link in the log's place is followed when it is the user's
// own (see WriteRules::followOwnLinks).
LogOutcome WriteTestLog(const LogTarget& target, const std::uint8_t* results, int count,
                        OperatorBoxes& boxes, LogWriteDetails* details = nullptr);

// The same with the way the file is opened replaced, so that tests can refuse the open or hand
// out a stream whose writes fail. On failure the opener may say why.
using LogFileOpener = std::FILE* (*)(const char* path, std::string* why);
LogOutcome WriteTestLog(const LogTarget& target, const std::uint8_t* results, int count,
                        OperatorBoxes& boxes, LogFileOpener open,
                        LogWriteDetails* details = nullptr);

}  // namespace zelta
