#pragma once
// Reports from the history, to hand on: CSV for spreadsheets and statistics, and a self-contained
// HTML page that prints as a certificate.

#include <cstddef>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace zelta {

// What a run says about its drive: "PASS", "FAIL" (an item failed in any cycle, or the tray),
// "INTERRUPTED" or "NOT TESTED".
std::string RunVerdict(const nlohmann::json& run);
// "KALDOR CD-RW  KD4411R 1.20" from the run's drive; empty without one.
std::string DriveName(const nlohmann::json& run);
// The drive's serial number, or empty when it reported none or was not asked.
std::string SerialOf(const nlohmann::json& run);
// The drive was not asked for its serial number (refused, or its run ended at the item check).
bool SerialNotRead(const nlohmann::json& run);

// RFC 4180: CR LF line ends, a header row, then one row per run. Control characters show as
// '?', and a cell a spreadsheet would take for a formula starts with an apostrophe.
std::string CsvHeader();
std::string CsvRunRow(const nlohmann::json& run);

// One page without external files, fonts or scripts: a summary of the runs (what the tally counted,
// then a row per run), then one section each. The pieces go out in the order the page shows them:
// Head, the summary rows, HtmlTableEnd, the sections, HtmlEnd; numbers count from 1.
class HtmlTally {
 public:
  void Add(const nlohmann::json& run);
  // Everything up to the summary's rows; source says where the runs came from.
  std::string Head(const std::string& writtenAt,
                   std::string_view source = "the history of runs") const;

 private:
  std::size_t runs_ = 0;
  std::map<std::string, std::size_t> verdicts_;
  std::set<std::string> hosts_;
  std::set<std::string> operators_;
  std::string first_;
  std::string last_;
};
std::string HtmlSummaryRow(const nlohmann::json& run, std::size_t number);
const char* HtmlTableEnd();
std::string HtmlSection(const nlohmann::json& run, std::size_t number);
const char* HtmlEnd();

// The whole reports of runs held in memory (small sets; the report command streams the pieces).
std::string CsvReport(const std::vector<nlohmann::json>& runs);
std::string HtmlReport(const std::vector<nlohmann::json>& runs, const std::string& writtenAt,
                       std::string_view source);

}  // namespace zelta
