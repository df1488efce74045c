/*
 * Turns runs held as JSON into CSV rows and pieces of an HTML page. RunVerdict and SerialOf serve
 * both formats, so that they agree about a run. A CSV is CsvHeader and then a CsvRunRow per run;
 * the two list the same columns and must change together. A page needs every run in HtmlTally::Add
 * before Head is asked, and then takes the summary rows, HtmlTableEnd, the sections and HtmlEnd in
 * that order. CsvReport and HtmlReport do this for runs in memory, while a streaming caller joins
 * the same pieces itself.
 */
#include "app/record/report_writers.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <set>

#include "app/record/history.h"
#include "app/record/html_page.h"
#include "app/record/run_fields.h"
#include "app/record/run_record.h"
#include "app/self_test_items.h"

namespace zelta {

namespace {

using nlohmann::json;

// The usual line end of CSV (RFC 4180). No field can hold one, as WithoutControls has replaced CR
// and LF.
constexpr char kCsvLineEnd[] = "\r\n";

// A missing or non-boolean field gives an empty cell, so that "not recorded" does not read as
// "no".
std::string Flag(const json& value) {
  return value.is_boolean() ? (value.get<bool>() ? "yes" : "no") : "";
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
  // strchr would also match a zero byte, the end of its list, but the first character cannot be
  // one: WithoutControls has made it '?'.
  const bool formula = !text.empty() && std::strchr("=+-@", text.front()) != nullptr;
  if (formula) text.insert(0, 1, '\'');
  // Line breaks need no test, being gone already. The text =A1 comes out as "'=A1" with its
  // quotes, 5" slot as "5"" slot", and plain text without quotes.
  if (!formula && text.find_first_of(",\"") == std::string::npos) return text;
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

// An empty field still gets its comma, so the number of cells in a row does not depend on their
// values.
void CsvRow(std::string& out, const std::vector<std::string>& fields) {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i != 0) out += ',';
    out += CsvField(fields[i]);
  }
  out += kCsvLineEnd;
}

// The report's own: its summary and a section per drive run.
constexpr char kStyle[] = R"(
p.meta { color: #333; margin: 0 0 4mm; }
section { border-top: 0.6mm solid #000; padding-top: 2mm; margin-top: 5mm;
          break-inside: avoid; page-break-inside: avoid; }
)";

// The set yields each value once and in byte order: runs on PC2, PC1 and PC2 give "PC1, PC2".
std::string Joined(const std::set<std::string>& values) {
  std::string text;
  for (const std::string& v : values) text += (text.empty() ? "" : ", ") + Or(v, "unknown");
  return text;
}

void HtmlRun(std::string& out, const json& run, std::size_t number) {
  const json& drive = ObjectAt(run, "drive");
  const std::string serial = SerialOf(run);
  out += "<section>\n<h2>" + std::to_string(number) + ". " +
         HtmlText(Or(DriveName(run), "No drive")) + " &mdash; " + VerdictSpan(RunVerdict(run)) +
         "</h2>\n<dl>\n";
  // The value goes in as markup, since some rows add a span of their own; text from the run must
  // therefore pass through HtmlText at the call.
  const auto row = [&out](const char* name, const std::string& value) {
    out += std::string("<dt>") + name + "</dt><dd>" + value + "</dd>\n";
  };
  row("Serial number",
      HtmlText(
          Or(serial, SerialNotRead(run)
                         ? "not read: the drive was refused, or its run ended at the item check"
                         : "none reported by the drive")));
  row("Vendor", HtmlText(TextAt(drive, "vendor")));
  row("Product", HtmlText(TextAt(drive, "product")));
  row("Revision", HtmlText(TextAt(drive, "revision")));
  row("Address", HtmlText(AddressOf(drive)) +
                     (LetterOf(drive).empty() ? "" : " " + HtmlText(LetterOf(drive))));
  row("Started (UTC)", HtmlText(TextAt(run, "startedAt")));
  row("Ended (UTC)", HtmlText(TextAt(run, "endedAt")));
  row("Run ended", HtmlText(TextAt(run, "ended")));
  const long long cycles = RepeatedCycles(run);
  // One test decides the Cycles row, the fifth heading and the fifth cell of each item, so the
  // headings and the cells keep matching.
  const bool repeated = cycles > 1;
  if (repeated) row("Cycles", std::to_string(cycles) + " (items: the last cycle)");
  row("Computer", HtmlText(TextAt(run, "host")) +
                      (ObjectAt(run, "simulated") == true
                           ? " <span class=\"sim\">(simulated PC, not a real drive)</span>"
                           : ""));
  row("Operator", HtmlText(Or(TextAt(run, "operator"), "not given")));
  row("Asset", HtmlText(Or(TextAt(run, "asset"), "not given")));
  row("ZELTA", HtmlText(TextAt(run, "zeltaVersion")));
  out += "</dl>\n<table>\n<tr><th>Item</th><th>Result</th><th>Seconds</th><th>Reason</th>";
  out += repeated ? "<th>Passed / failed</th></tr>\n" : "</tr>\n";
  for (int itemIndex = 0; itemIndex < kItemCount; ++itemIndex) {
    const json& item = ItemOf(run, itemIndex);
    // An item the run does not hold gets no row here, whereas CsvRunRow must keep its cells.
    if (item.is_null()) continue;
    const std::string result = TextAt(item, "result");
    // A result that is neither pass nor fail, a missing one included, shows as "not run" and gets
    // no verdict colour below.
    const std::string shown = result == "pass" ? "PASS" : result == "fail" ? "FAIL" : "not run";
    out += "<tr><td class=\"t\">" + HtmlText(ItemAt(itemIndex).caption) + "</td><td class=\"t\">" +
           (result == "pass" || result == "fail" ? VerdictSpan(shown) : shown) +
           "</td><td class=\"n\">" + DecimalText(ObjectAt(item, "seconds")) + "</td><td>" +
           HtmlText(ReasonOf(item)) + "</td>";
    if (repeated) {
      const json& count = CountOf(run, itemIndex);
      out += "<td class=\"n\">" + CountText(count, "passed") + " / " + CountText(count, "failed") +
             "</td>";
    }
    out += "</tr>\n";
  }
  out += "</table>\n</section>\n";
}

}  // namespace

// A failure outweighs the way the run ended: an interrupted run with one failed item is FAIL, not
// INTERRUPTED. Without a failure the end decides, and an unknown or missing one gives NOT TESTED,
// not PASS. HtmlTally::Head lists these four names, so a new one must be added there as well.
std::string RunVerdict(const json& run) {
  const std::string ended = TextAt(run, "ended");
  // A tray failure is recorded in how the run ended, so it makes the run fail even when no item
  // says so.
  bool failed = ended == "tray-out-failed" || ended == "tray-in-failed";
  const json& items = ObjectAt(run, "items");
  if (items.is_array()) {
    for (const json& item : items) failed = failed || TextAt(item, "result") == "fail";
  }
  // A repeated run whose last cycle passed still failed if an earlier cycle did.
  const json& counts = ObjectAt(run, "counts");
  // Take three cycles with a failure in the second only: the items, which are those of the last
  // cycle, say pass, but the count has failed = 1 and the verdict is FAIL.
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
    // A field of spaces alone is empty by now and is passed over, so no double space arises: "VEND
    // ", "   " and "1.0" give "VEND 1.0". With no drive in the run the name is empty.
    if (part.empty()) continue;
    if (!name.empty()) name += ' ';
    name += part;
  }
  return name;
}

std::string SerialOf(const json& run) {
  return TextAt(ObjectAt(run, "drive"), "serial");
}

// Tells apart the two meanings of an empty serial: it was not read, or the drive reported none.
bool SerialNotRead(const json& run) {
  return TextAt(ObjectAt(run, "drive"), "serialSource") == kSerialNotRead;
}

// The layout is 16 fixed columns, three per item, the cycles, then two per item: 17 + 5n columns,
// or 32 for three items. Adding an item therefore also moves the columns behind the first item
// block.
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

// Each cell must stand at its heading's place in CsvHeader. An item the run lacks still gets its
// three cells, and later its two counts; otherwise the columns after it would shift to the left.
std::string CsvRunRow(const json& run) {
  std::string out;
  const json& drive = ObjectAt(run, "drive");
  const json& index = ObjectAt(drive, "index");
  const std::string serial = SerialOf(run);
  // For an empty serial the serialSource cell says why it is empty; for a serial that is there it
  // gives the recorded source.
  std::vector<std::string> row = {
      TextAt(run, "startedAt"),
      TextAt(run, "endedAt"),
      TextAt(run, "host"),
      Flag(ObjectAt(run, "simulated")),
      TextAt(run, "operator"),
      TextAt(run, "asset"),
      index.is_number_integer() ? std::to_string(index.get<long long>()) : "",
      AddressOf(drive),
      LetterOf(drive),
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
    row.push_back(DecimalText(ObjectAt(item, "seconds"), 3));
    row.push_back(ReasonOf(item));
  }
  const json& cycles = ObjectAt(run, "cycles");
  // Stays empty when no cycles were recorded, rather than claiming 0 or 1.
  row.push_back(cycles.is_number_integer() ? std::to_string(cycles.get<long long>()) : "");
  for (int itemIndex = 0; itemIndex < kItemCount; ++itemIndex) {
    const json& count = CountOf(run, itemIndex);
    row.push_back(CountText(count, "passed"));
    row.push_back(CountText(count, "failed"));
  }
  CsvRow(out, row);
  return out;
}

std::string CsvReport(const std::vector<json>& runs) {
  std::string out = CsvHeader();
  for (const json& run : runs) out += CsvRunRow(run);
  return out;
}

// A run without a host still adds an empty entry, which Joined has a word for; a run without an
// operator adds nothing, so that Head can say "not given" when there is none at all.
void HtmlTally::Add(const json& run) {
  ++runs_;
  ++verdicts_[RunVerdict(run)];
  hosts_.insert(TextAt(run, "host"));
  if (!TextAt(run, "operator").empty()) operators_.insert(TextAt(run, "operator"));
  const std::string started = TextAt(run, "startedAt");
  const std::string ended = TextAt(run, "endedAt");
  // The moments compare as text, which is time order in the form runs record. Starts of 14:05,
  // none and 09:30 on one day leave first_ at 14:05, 14:05 and 09:30: a missing start never
  // replaces a known one. A missing end is never greater than last_, so the next test needs no
  // such guard.
  if (first_.empty() || (!started.empty() && started < first_)) first_ = started;
  if (ended > last_) last_ = ended;
}

// Gives the totals as they stand at the call, so it belongs after the last Add. The source goes
// into the page as it is and must already be HTML, while writtenAt is escaped. The table opened at
// the end is left open for the summary rows.
std::string HtmlTally::Head(const std::string& writtenAt, std::string_view source) const {
  std::string out = HtmlPageStart("ZELTA drive self-test report", kStyle);
  out += "<h1>ZELTA drive self-test report</h1>\n";
  out += "<p class=\"meta\">Written " + HtmlText(writtenAt) + " (UTC) from " + std::string(source) +
         ".</p>\n";
  out += "<h2>Summary</h2>\n<dl>\n";
  out += "<dt>Drive runs</dt><dd>" + std::to_string(runs_) + "</dd>\n";
  // A verdict that no run had is shown with 0. It is looked up with find because this method is
  // const and operator[] would insert an entry.
  for (const char* verdict : {"PASS", "FAIL", "INTERRUPTED", "NOT TESTED"}) {
    const auto count = verdicts_.find(verdict);
    out += "<dt>" + VerdictSpan(verdict) + "</dt><dd>" +
           std::to_string(count == verdicts_.end() ? 0 : count->second) + "</dd>\n";
  }
  out += "<dt>From</dt><dd class=\"t\">" + HtmlText(Or(first_, "-")) + "</dd>\n";
  out += "<dt>To</dt><dd class=\"t\">" + HtmlText(Or(last_, "-")) + "</dd>\n";
  out += "<dt>Computers</dt><dd>" + HtmlText(Or(Joined(hosts_), "-")) + "</dd>\n";
  out += "<dt>Operators</dt><dd>" + HtmlText(Or(Joined(operators_), "not given")) + "</dd>\n";
  out += "</dl>\n";
  out +=
      "<table>\n<tr><th>#</th><th>Started (UTC)</th><th>Drive</th><th>Serial number</th>"
      "<th>Asset</th><th>Verdict</th></tr>\n";
  return out;
}

// The six cells follow the order of the headings that Head writes, so a column has to be added in
// both places.
std::string HtmlSummaryRow(const json& run, std::size_t number) {
  return "<tr><td class=\"n\">" + std::to_string(number) + "</td><td class=\"t\">" +
         HtmlText(TextAt(run, "startedAt")) + "</td><td>" + HtmlText(DriveName(run)) + "</td><td>" +
         HtmlText(Or(SerialOf(run), SerialNotRead(run) ? "not read" : "none reported")) +
         "</td><td>" + HtmlText(TextAt(run, "asset")) + "</td><td class=\"t\">" +
         VerdictSpan(RunVerdict(run)) + "</td></tr>\n";
}

std::string HtmlSection(const json& run, std::size_t number) {
  std::string out;
  HtmlRun(out, run, number);
  return out;
}

// Closes the table that Head opened; it belongs after the last summary row and before the first
// section.
const char* HtmlTableEnd() {
  return "</table>\n";
}

const char* HtmlEnd() {
  return kHtmlPageEnd;
}

// Goes through the runs three times, for the tally, the rows and the sections, because the totals
// stand first on the page. Using i + 1 in both later loops gives a run the same number in the
// table and above its section.
std::string HtmlReport(const std::vector<json>& runs, const std::string& writtenAt,
                       std::string_view source) {
  HtmlTally tally;
  for (const json& run : runs) tally.Add(run);
  std::string out = tally.Head(writtenAt, source);
  for (std::size_t i = 0; i < runs.size(); ++i) out += HtmlSummaryRow(runs[i], i + 1);
  out += HtmlTableEnd();
  for (std::size_t i = 0; i < runs.size(); ++i) out += HtmlSection(runs[i], i + 1);
  out += HtmlEnd();
  return out;
}

}  // namespace zelta
