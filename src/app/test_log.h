#pragma once
// The test log: one four-line record (CR LF line ends) appended per complete run.

#include <cstdint>
#include <ctime>
#include <string>

namespace zelta {

class RunView;

enum class LogOutcome { NotTicked, PathNotSet, OpenFailed, CreateFailed, WriteFailed, Written };

// "PASS ", "FAIL " or "N/A  " per result, the date in the user's short date format and the time
// in the user's long time format.
std::string FormatLogRecord(const std::uint8_t* results, int count, std::time_t when);

// Appends the record to the view's log path when Save Log is ticked, and tells the operator
// through the view's boxes when it cannot.
LogOutcome WriteTestLog(RunView& view, const std::uint8_t* results, int count);

}  // namespace zelta
