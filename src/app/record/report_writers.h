#pragma once
// Reports from the history, to hand on: CSV for spreadsheets and statistics, and a self-contained
// HTML page that prints as a certificate.

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace zelta {

// What a run says about its drive: "PASS", "FAIL" (an item failed in any cycle, or the tray),
// "INTERRUPTED" or "NOT TESTED".
std::string RunVerdict(const nlohmann::json& run);
// "KALDOR CD-RW  KD4411R 1.20" from the run's drive; empty without one.
std::string DriveName(const nlohmann::json& run);
// The drive's serial number, or empty when it reported none.
std::string SerialOf(const nlohmann::json& run);

// RFC 4180: CR LF line ends, a header row, then one row per run. Control characters show as
// '?', and a cell a spreadsheet would take for a formula starts with an apostrophe.
std::string CsvReport(const std::vector<nlohmann::json>& runs);
// One page without external files, fonts or scripts: a summary of the runs, then one section each.
std::string HtmlReport(const std::vector<nlohmann::json>& runs, const std::string& writtenAt);

}  // namespace zelta
