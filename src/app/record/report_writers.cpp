#include "app/record/report_writers.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>

#include "app/record/history.h"
#include "app/record/run_record.h"
#include "app/self_test_items.h"

namespace zelta {

namespace {

using nlohmann::json;

constexpr char kCsvLineEnd[] = "\r\n";

// Seconds: tenths on the page, milliseconds (as measured) in the CSV.
std::string Number(const json& value, int decimals = 1) {
  if (!value.is_number()) return {};
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", decimals, value.get<double>());
  return text;
}

std::string Flag(const json& value) {
  return value.is_boolean() ? (value.get<bool>() ? "yes" : "no") : "";
}

std::string Address(const json& drive) {
  std::string address;
  for (const char* key : {"adapter", "path", "target", "lun"}) {
    const json& part = ObjectAt(drive, key);
    if (!part.is_number_integer()) return {};
    if (!address.empty()) address += "-";
    address += std::to_string(part.get<long long>());
  }
  return address;
}

std::string Letter(const json& drive) {
  const std::string root = TextAt(drive, "root");
  return root.empty() ? root : root.substr(0, 1) + ":";
}

// The run's item of that row, or null: lines of another layout may lack some.
const json& ItemOf(const json& run, int itemIndex) {
  static const json null;
  const json& items = ObjectAt(run, "items");
  const std::string name = ItemAt(itemIndex).caption;
  if (!items.is_array()) return null;
  for (const json& item : items) {
    if (TextAt(item, "name") == name) return item;
  }
  return null;
}

// The counts of that row over a repeated run's cycles, or null.
const json& CountOf(const json& run, int itemIndex) {
  static const json null;
  const json& counts = ObjectAt(run, "counts");
  if (!counts.is_array()) return null;
  for (const json& count : counts) {
    if (TextAt(count, "name") == ItemAt(itemIndex).caption) return count;
  }
  return null;
}

std::string Count(const json& count, const char* key) {
  const json& value = ObjectAt(count, key);
  return value.is_number_integer() ? std::to_string(value.get<long long>()) : "";
}

std::string ReasonOf(const json& item) {
  return TextAt(ObjectAt(item, "reason"), "text");
}

// Control characters (C0, DEL, and C1 as UTF-8 writes them) as '?': a report shown on a
// terminal must not steer it.
std::string WithoutControls(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
        static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
      out += '?';
      ++i;
    } else {
      out += c < 0x20 || c == 0x7F ? '?' : text[i];
    }
  }
  return out;
}

// A drive's serial or product string reaches a spreadsheet: a cell it would take for a formula
// (=, +, - or @ first; tab and CR are gone above) is neutralised with a leading apostrophe and
// quoted, as OWASP advises against CSV injection.
std::string CsvField(const std::string& raw) {
  std::string text = WithoutControls(raw);
  const bool formula = !text.empty() && std::strchr("=+-@", text.front()) != nullptr;
  if (formula) text.insert(0, 1, '\'');
  if (!formula && text.find_first_of(",\"") == std::string::npos) return text;
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

void CsvRow(std::string& out, const std::vector<std::string>& fields) {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i != 0) out += ',';
    out += CsvField(fields[i]);
  }
  out += kCsvLineEnd;
}

std::string Html(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        // Drive texts may carry control bytes; they have no place on a page.
        out += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '?' : c;
    }
  }
  return out;
}

std::string Or(const std::string& text, const char* otherwise) {
  return text.empty() ? otherwise : text;
}

constexpr char kStyle[] = R"(
@page { margin: 14mm; }
* { box-sizing: border-box; }
body { font-family: sans-serif; font-size: 10pt; color: #000; margin: 0 auto; max-width: 180mm; }
h1 { font-size: 16pt; margin: 0 0 2mm; }
h2 { font-size: 12pt; margin: 0 0 2mm; }
p.meta { color: #333; margin: 0 0 4mm; }
table { border-collapse: collapse; width: 100%; margin: 0 0 3mm; }
th, td { border: 0.3mm solid #999; padding: 1mm 1.5mm; text-align: left; vertical-align: top; }
th { background: #eee; }
td.n { text-align: right; white-space: nowrap; }
section { border-top: 0.6mm solid #000; padding-top: 2mm; margin-top: 5mm;
          break-inside: avoid; page-break-inside: avoid; }
dl { display: grid; grid-template-columns: max-content 1fr; gap: 0.5mm 4mm; margin: 0 0 3mm; }
dt { font-weight: bold; }
dd { margin: 0; overflow-wrap: anywhere; }
.PASS { color: #060; font-weight: bold; }
.FAIL { color: #a00; font-weight: bold; }
.INTERRUPTED, .NOTTESTED { color: #740; font-weight: bold; }
.sim { color: #a00; }
@media print { body { max-width: none; } a { color: #000; } }
)";

std::string VerdictCell(const std::string& verdict) {
  std::string css = verdict;
  css.erase(std::remove(css.begin(), css.end(), ' '), css.end());
  return "<span class=\"" + css + "\">" + Html(verdict) + "</span>";
}

std::string Joined(const std::set<std::string>& values) {
  std::string text;
  for (const std::string& v : values) text += (text.empty() ? "" : ", ") + Or(v, "unknown");
  return text;
}

void HtmlRun(std::string& out, const json& run, std::size_t number) {
  const json& drive = ObjectAt(run, "drive");
  const std::string serial = SerialOf(run);
  out += "<section>\n<h2>" + std::to_string(number) + ". " + Html(Or(DriveName(run), "No drive")) +
         " &mdash; " + VerdictCell(RunVerdict(run)) + "</h2>\n<dl>\n";
  const auto row = [&out](const char* name, const std::string& value) {
    out += std::string("<dt>") + name + "</dt><dd>" + value + "</dd>\n";
  };
  row("Serial number",
      Html(Or(serial, SerialNotRead(run)
                          ? "not read: the drive was refused, or its run ended at the item check"
                          : "none reported by the drive")));
  row("Vendor", Html(TextAt(drive, "vendor")));
  row("Product", Html(TextAt(drive, "product")));
  row("Revision", Html(TextAt(drive, "revision")));
  row("Address", Html(Address(drive)) + (Letter(drive).empty() ? "" : " " + Html(Letter(drive))));
  row("Started (UTC)", Html(TextAt(run, "startedAt")));
  row("Ended (UTC)", Html(TextAt(run, "endedAt")));
  row("Run ended", Html(TextAt(run, "ended")));
  const json& cycles = ObjectAt(run, "cycles");
  const bool repeated = cycles.is_number_integer() && cycles.get<long long>() > 1;
  if (repeated) row("Cycles", std::to_string(cycles.get<long long>()) + " (items: the last cycle)");
  row("Computer", Html(TextAt(run, "host")) +
                      (ObjectAt(run, "simulated") == true
                           ? " <span class=\"sim\">(simulated PC, not a real drive)</span>"
                           : ""));
  row("Operator", Html(Or(TextAt(run, "operator"), "not given")));
  row("Asset", Html(Or(TextAt(run, "asset"), "not given")));
  row("ZELTA", Html(TextAt(run, "zeltaVersion")));
  out += "</dl>\n<table>\n<tr><th>Item</th><th>Result</th><th>Seconds</th><th>Reason</th>";
  out += repeated ? "<th>Passed / failed</th></tr>\n" : "</tr>\n";
  for (int itemIndex = 0; itemIndex < kItemCount; ++itemIndex) {
    const json& item = ItemOf(run, itemIndex);
    if (item.is_null()) continue;
    const std::string result = TextAt(item, "result");
    const std::string shown = result == "pass" ? "PASS" : result == "fail" ? "FAIL" : "not run";
    out += "<tr><td>" + Html(ItemAt(itemIndex).caption) + "</td><td>" +
           (result == "pass" || result == "fail" ? VerdictCell(shown) : shown) +
           "</td><td class=\"n\">" + Number(ObjectAt(item, "seconds")) + "</td><td>" +
           Html(ReasonOf(item)) + "</td>";
    if (repeated) {
      const json& count = CountOf(run, itemIndex);
      out += "<td class=\"n\">" + Count(count, "passed") + " / " + Count(count, "failed") + "</td>";
    }
    out += "</tr>\n";
  }
  out += "</table>\n</section>\n";
}

}  // namespace

std::string RunVerdict(const json& run) {
  const std::string ended = TextAt(run, "ended");
  bool failed = ended == "tray-out-failed" || ended == "tray-in-failed";
  const json& items = ObjectAt(run, "items");
  if (items.is_array()) {
    for (const json& item : items) failed = failed || TextAt(item, "result") == "fail";
  }
  // A repeated run whose last cycle passed still failed if an earlier cycle did.
  const json& counts = ObjectAt(run, "counts");
  if (counts.is_array()) {
    for (const json& count : counts) {
      const json& times = ObjectAt(count, "failed");
      failed = failed || (times.is_number_integer() && times.get<long long>() > 0);
    }
  }
  if (failed) return "FAIL";
  if (ended == "completed") return "PASS";
  if (ended == "interrupted") return "INTERRUPTED";
  return "NOT TESTED";
}

std::string DriveName(const json& run) {
  const json& drive = ObjectAt(run, "drive");
  std::string name;
  for (const char* key : {"vendor", "product", "revision"}) {
    std::string part = TextAt(drive, key);
    while (!part.empty() && part.back() == ' ') part.pop_back();
    if (part.empty()) continue;
    if (!name.empty()) name += ' ';
    name += part;
  }
  return name;
}

std::string SerialOf(const json& run) {
  return TextAt(ObjectAt(run, "drive"), "serial");
}

bool SerialNotRead(const json& run) {
  return TextAt(ObjectAt(run, "drive"), "serialSource") == kSerialNotRead;
}

std::string CsvHeader() {
  std::string out;
  std::vector<std::string> header = {"startedAt", "endedAt",      "host",    "simulated",
                                     "operator",  "asset",        "drive",   "address",
                                     "letter",    "vendor",       "product", "revision",
                                     "serial",    "serialSource", "ended",   "verdict"};
  for (int itemIndex = 0; itemIndex < kItemCount; ++itemIndex) {
    const std::string name = ItemAt(itemIndex).caption;
    header.push_back(name + " result");
    header.push_back(name + " seconds");
    header.push_back(name + " reason");
  }
  // Repeated runs: the cycles and each item's counts over them (empty for older lines).
  header.push_back("cycles");
  for (int itemIndex = 0; itemIndex < kItemCount; ++itemIndex) {
    const std::string name = ItemAt(itemIndex).caption;
    header.push_back(name + " passed");
    header.push_back(name + " failed");
  }
  CsvRow(out, header);
  return out;
}

std::string CsvRunRow(const json& run) {
  std::string out;
  const json& drive = ObjectAt(run, "drive");
  const json& index = ObjectAt(drive, "index");
  const std::string serial = SerialOf(run);
  std::vector<std::string> row = {
      TextAt(run, "startedAt"),
      TextAt(run, "endedAt"),
      TextAt(run, "host"),
      Flag(ObjectAt(run, "simulated")),
      TextAt(run, "operator"),
      TextAt(run, "asset"),
      index.is_number_integer() ? std::to_string(index.get<long long>()) : "",
      Address(drive),
      Letter(drive),
      TextAt(drive, "vendor"),
      TextAt(drive, "product"),
      TextAt(drive, "revision"),
      serial,
      serial.empty() ? (SerialNotRead(run) ? kSerialNotRead : "none")
                     : Or(TextAt(drive, "serialSource"), "unknown"),
      TextAt(run, "ended"),
      RunVerdict(run)};
  for (int itemIndex = 0; itemIndex < kItemCount; ++itemIndex) {
    const json& item = ItemOf(run, itemIndex);
    row.push_back(item.is_null() ? "" : TextAt(item, "result"));
    row.push_back(Number(ObjectAt(item, "seconds"), 3));
    row.push_back(ReasonOf(item));
  }
  const json& cycles = ObjectAt(run, "cycles");
  row.push_back(cycles.is_number_integer() ? std::to_string(cycles.get<long long>()) : "");
  for (int itemIndex = 0; itemIndex < kItemCount; ++itemIndex) {
    const json& count = CountOf(run, itemIndex);
    row.push_back(Count(count, "passed"));
    row.push_back(Count(count, "failed"));
  }
  CsvRow(out, row);
  return out;
}

std::string CsvReport(const std::vector<json>& runs) {
  std::string out = CsvHeader();
  for (const json& run : runs) out += CsvRunRow(run);
  return out;
}

void HtmlTally::Add(const json& run) {
  ++runs_;
  ++verdicts_[RunVerdict(run)];
  hosts_.insert(TextAt(run, "host"));
  if (!TextAt(run, "operator").empty()) operators_.insert(TextAt(run, "operator"));
  const std::string started = TextAt(run, "startedAt");
  const std::string ended = TextAt(run, "endedAt");
  if (first_.empty() || (!started.empty() && started < first_)) first_ = started;
  if (ended > last_) last_ = ended;
}

std::string HtmlTally::Head(const std::string& writtenAt) const {
  std::string out = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
  out += "<title>ZELTA drive self-test report</title>\n<style>";
  out += kStyle;
  out += "</style>\n</head>\n<body>\n<h1>ZELTA drive self-test report</h1>\n";
  out += "<p class=\"meta\">Written " + Html(writtenAt) + " (UTC) from the history of runs.</p>\n";
  out += "<h2>Summary</h2>\n<dl>\n";
  out += "<dt>Drive runs</dt><dd>" + std::to_string(runs_) + "</dd>\n";
  for (const char* verdict : {"PASS", "FAIL", "INTERRUPTED", "NOT TESTED"}) {
    const auto count = verdicts_.find(verdict);
    out += "<dt>" + VerdictCell(verdict) + "</dt><dd>" +
           std::to_string(count == verdicts_.end() ? 0 : count->second) + "</dd>\n";
  }
  out += "<dt>From</dt><dd>" + Html(Or(first_, "-")) + "</dd>\n";
  out += "<dt>To</dt><dd>" + Html(Or(last_, "-")) + "</dd>\n";
  out += "<dt>Computers</dt><dd>" + Html(Or(Joined(hosts_), "-")) + "</dd>\n";
  out += "<dt>Operators</dt><dd>" + Html(Or(Joined(operators_), "not given")) + "</dd>\n";
  out += "</dl>\n";
  out +=
      "<table>\n<tr><th>#</th><th>Started (UTC)</th><th>Drive</th><th>Serial number</th>"
      "<th>Asset</th><th>Verdict</th></tr>\n";
  return out;
}

std::string HtmlSummaryRow(const json& run, std::size_t number) {
  return "<tr><td class=\"n\">" + std::to_string(number) + "</td><td>" +
         Html(TextAt(run, "startedAt")) + "</td><td>" + Html(DriveName(run)) + "</td><td>" +
         Html(Or(SerialOf(run), SerialNotRead(run) ? "not read" : "none reported")) + "</td><td>" +
         Html(TextAt(run, "asset")) + "</td><td>" + VerdictCell(RunVerdict(run)) + "</td></tr>\n";
}

std::string HtmlSection(const json& run, std::size_t number) {
  std::string out;
  HtmlRun(out, run, number);
  return out;
}

const char* HtmlTableEnd() {
  return "</table>\n";
}

const char* HtmlEnd() {
  return "</body>\n</html>\n";
}

std::string HtmlReport(const std::vector<json>& runs, const std::string& writtenAt) {
  HtmlTally tally;
  for (const json& run : runs) tally.Add(run);
  std::string out = tally.Head(writtenAt);
  for (std::size_t i = 0; i < runs.size(); ++i) out += HtmlSummaryRow(runs[i], i + 1);
  out += HtmlTableEnd();
  for (std::size_t i = 0; i < runs.size(); ++i) out += HtmlSection(runs[i], i + 1);
  out += HtmlEnd();
  return out;
}

}  // namespace zelta
