#pragma once
// The reports of a history of any length, in one reading of it: the CSV row by row, and the HTML
// page whose summary (counted over every run) comes before the runs, with its later parts held in
// scratch files meanwhile. Memory stays that of one run, whatever the number of runs.

#include <cstddef>
#include <functional>
#include <string>

#include "app/record/history.h"

namespace zelta {

// Where a report goes, piece by piece (a file that takes the previous one's place once it is
// whole, say). False once a write failed.
class ReportOutput {
 public:
  virtual ~ReportOutput() = default;
  virtual bool Write(const char* data, std::size_t size) = 0;
};

struct ReportResult {
  HistoryScan scan;
  // Each report asked for: whether all of it went to its output; why not, when the reason is not
  // the output's own (no room for the page's later parts).
  bool csvWhole = true;
  bool htmlWhole = true;
  std::string htmlError;
};

// csv and html: the outputs asked for (null: not that report). warn hears of each line skipped;
// each, when given, hears of every run in the same reading (the certificates, one run at a time).
ReportResult WriteReports(const std::string& historyPath, const HistoryFilter& filter,
                          ReportOutput* csv, ReportOutput* html, const std::string& writtenAt,
                          const std::function<void(const std::string& warning)>& warn,
                          const std::function<void(const nlohmann::json& run)>& each = nullptr);

}  // namespace zelta
