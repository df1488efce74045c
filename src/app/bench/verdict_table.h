#pragma once
// The verdicts of a bench at its end (run --all, run --watch, --repeat): one row per drive run
// with the drive, its serial number, its verdict and its items passed and failed, then why each
// failure happened and where the run's log record and certificate went.

#include <cstddef>
#include <string>
#include <vector>

#include "app/record/run_record.h"

namespace zelta {

struct DriveVerdict {
  RunRecord record;
  std::string certificate;  // the file written; empty: none
};

// The table's lines, fit for a terminal. With a width, a reason or file line longer than it is
// broken between words, its next lines indented under its text; 0 keeps each a line.
std::vector<std::string> VerdictTable(const std::vector<DriveVerdict>& runs, std::size_t width = 0);

}  // namespace zelta
