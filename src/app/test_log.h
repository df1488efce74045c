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

class RunView;

enum class LogOutcome { NotTicked, PathNotSet, OpenFailed, CreateFailed, WriteFailed, Written };

// "PASS ", "FAIL " or "N/A  " per result, the date in the user's short date format and the time
// in the user's long time format.
std::string FormatLogRecord(const std::uint8_t* results, int count, std::time_t when);
// Some locales put the time-zone name into their time format; the record carries none.
std::string WithoutZoneName(std::string time, const std::string& zone);

// Appends the record to the view's log path when Save Log is ticked, and tells the operator
// through the view's boxes when it cannot.
LogOutcome WriteTestLog(RunView& view, const std::uint8_t* results, int count);

// The same with the way the file is opened replaced (OpenForAppending by default), so that tests
// can refuse the open or hand out a stream whose writes fail.
using LogFileOpener = std::FILE* (*)(const char* path, const char* mode);
LogOutcome WriteTestLog(RunView& view, const std::uint8_t* results, int count, LogFileOpener open);

}  // namespace zelta
