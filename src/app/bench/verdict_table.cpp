#include "app/bench/verdict_table.h"

#include <algorithm>
#include <cstring>

#include "app/bench/drive_label.h"
#include "app/failure_reason.h"
#include "app/record/report_writers.h"
#include "util/printable.h"

namespace zelta {

namespace {

// Below the row, where the drive's column begins.
constexpr char kIndent[] = "    ";
// A detail's further lines, under its text.
constexpr char kHangingIndent[] = "      ";

// A detail line as the terminal should show it: broken at spaces to `width`, so that the
// terminal does not break it inside a word. A word too wide for a line of its own (a long path)
// stays where it is, and the terminal breaks it as it would have.
void AddDetail(std::vector<std::string>& lines, const std::string& detail, std::size_t width) {
  std::string line = kIndent;
  if (width == 0 || line.size() + detail.size() <= width) {
    lines.push_back(line + detail);
    return;
  }
  bool fresh = true;  // nothing on the line yet but its indent
  std::size_t at = 0;
  while (at < detail.size()) {
    std::size_t end = detail.find(' ', at);
    if (end == std::string::npos) end = detail.size();
    const std::string word = detail.substr(at, end - at);
    // A break helps only where the word then fits.
    if (!fresh && line.size() + 1 + word.size() > width &&
        std::strlen(kHangingIndent) + word.size() <= width) {
      lines.push_back(line);
      line = kHangingIndent;
      fresh = true;
    }
    if (!fresh) line += ' ';
    line += word;
    fresh = false;
    at = end + 1;
  }
  lines.push_back(line);
}

std::string Cell(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

std::string Right(const std::string& text, std::size_t width) {
  return text.size() < width ? std::string(width - text.size(), ' ') + text : text;
}

std::string SerialText(const RunRecord& record) {
  if (!record.identity) return "not read";
  return record.identity->HasSerial() ? Printable(record.identity->serial) : "none";
}

// What else a row says: each failed item and why, then the files the run wrote.
std::vector<std::string> Details(const DriveVerdict& run) {
  const RunRecord& record = run.record;
  std::vector<std::string> lines;
  const bool repeated = record.cycles > 1;
  for (int itemIndex = 0; itemIndex < kItemCount; ++itemIndex) {
    const auto row = static_cast<std::size_t>(itemIndex);
    const ItemOutcome& item = record.items[row];
    const std::string caption = ItemAt(itemIndex).caption;
    const int failed = record.counts.failed[row];
    std::string line;
    if (item.reason) line = caption + ": " + Printable(ReasonText(*item.reason));
    if (repeated && failed > 0) {
      const std::string times = "failed in " + std::to_string(failed) + " of " +
                                std::to_string(record.cycles) + " cycles";
      if (line.empty()) {
        line.append(caption).append(": ").append(times);
      } else {
        line.append(" (").append(times).append(")");
      }
    }
    if (!line.empty()) lines.push_back(line);
  }
  if (record.removed) lines.push_back("taken out during its run");
  if (record.log) {
    const WrittenFile& log = *record.log;
    if (log.status == "written") {
      lines.push_back("log " + Printable(log.path));
    } else if (log.status == "none-due") {
      lines.push_back("log: no record, the run did not complete");
    } else if (log.Lost()) {
      lines.push_back("log " + (log.path.empty() ? "" : Printable(log.path) + " ") +
                      "not written: " + Printable(log.error.empty() ? log.status : log.error));
    }
  }
  if (!run.certificate.empty()) lines.push_back("certificate " + Printable(run.certificate));
  return lines;
}

}  // namespace

std::vector<std::string> VerdictTable(const std::vector<DriveVerdict>& runs, std::size_t width) {
  struct Row {
    std::string drive, serial, verdict, passed, failed;
  };
  std::vector<Row> rows;
  rows.reserve(runs.size());
  for (const DriveVerdict& run : runs) {
    const RunRecord& record = run.record;
    int passed = 0;
    int failed = 0;
    for (std::size_t row = 0; row < kItemCount; ++row) {
      passed += record.counts.passed[row];
      failed += record.counts.failed[row];
    }
    rows.push_back({record.driveIndex >= 0 ? DriveLabel(record.drive) : "no drive",
                    SerialText(record), RunVerdict(RunJson(record)), std::to_string(passed),
                    std::to_string(failed)});
  }
  Row widths{"Drive", "Serial", "Verdict", "Passed", "Failed"};
  std::size_t drive = widths.drive.size();
  std::size_t serial = widths.serial.size();
  for (const Row& row : rows) {
    drive = std::max(drive, row.drive.size());
    serial = std::max(serial, row.serial.size());
  }
  const auto line = [&](const Row& row) {
    return Cell(row.drive, drive) + "  " + Cell(row.serial, serial) + "  " + Cell(row.verdict, 11) +
           "  " + Right(row.passed, 6) + "  " + Right(row.failed, 6);
  };
  std::vector<std::string> lines = {"Verdicts:", line(widths)};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    lines.push_back(line(rows[i]));
    for (const std::string& detail : Details(runs[i])) AddDetail(lines, detail, width);
  }
  return lines;
}

}  // namespace zelta
