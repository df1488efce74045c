/*
 * Turns one reading of the history into a CSV and an HTML page. For each run ScanHistory hands on,
 * the CSV row goes towards its output, the table row and the section go into two scratch files,
 * and the figures into the tally. After the scan the page is put together: the head from the
 * tally, the rows, the table's end, the sections, the page's end. Buffered does not flush when
 * destroyed, so each one written to needs a closing Flush.
 */
#include "app/record/report_stream.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "app/record/report_writers.h"
#include "platform/scratch_file.h"

namespace zelta {

namespace {

constexpr std::size_t kChunk = 1 << 20;

using FilePtr = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// Text gathered into large writes; the first failure is kept.
class Buffered {
 public:
  // The pointer may be null as long as nothing is added: WriteReports makes a Buffered even for a
  // report that is not wanted.
  explicit Buffered(ReportOutput* out) : out_(out) {}
  explicit Buffered(std::FILE* scratch) : scratch_(scratch) {}

  void Add(const std::string& text) {
    pending_ += text;
    if (pending_.size() >= kChunk) Flush();
  }
  bool Flush() {
    // After the first failure, text is dropped unwritten: memory stays bounded and no later piece
    // lands behind a gap. Only a scratch file's failure sets error_; an output's own reason is not
    // known here.
    if (!pending_.empty() && ok_) {
      ok_ = out_ != nullptr
                ? out_->Write(pending_.data(), pending_.size())
                : std::fwrite(pending_.data(), 1, pending_.size(), scratch_) == pending_.size();
      if (!ok_ && scratch_ != nullptr) error_ = std::strerror(errno);
    }
    pending_.clear();
    return ok_;
  }
  bool Ok() const { return ok_; }
  const std::string& Error() const { return error_; }

 private:
  ReportOutput* out_ = nullptr;
  std::FILE* scratch_ = nullptr;
  std::string pending_;
  bool ok_ = true;
  std::string error_;
};

// What a scratch file holds, onto the output.
bool CopyInto(std::FILE* scratch, Buffered& out, std::string* error) {
  // What is pending must go out first, as it belongs before the copied part. False with error
  // untouched means that the output refused.
  if (!out.Flush()) return false;
  // The stream was last written to, and C asks for a flush or a seek before it is read.
  if (std::fflush(scratch) != 0 || std::fseek(scratch, 0, SEEK_SET) != 0) {
    *error = std::string("cannot read back the report's parts: ") + std::strerror(errno);
    return false;
  }
  std::vector<char> buffer(kChunk);
  for (std::size_t got; (got = std::fread(buffer.data(), 1, buffer.size(), scratch)) > 0;) {
    out.Add(std::string(buffer.data(), got));
  }
  // fread gives 0 at the end and on an error alike; ferror tells them apart.
  if (std::ferror(scratch) != 0) {
    *error = std::string("cannot read back the report's parts: ") + std::strerror(errno);
    return false;
  }
  return out.Flush();
}

FilePtr Scratch(std::string* error) {
  std::string why;
  FilePtr file(OpenScratchFile(&why), &std::fclose);
  if (file == nullptr) *error = "no room for the report's parts: " + why;
  return file;
}

}  // namespace

ReportResult WriteReports(const std::string& historyPath, const HistoryFilter& filter,
                          ReportOutput* csv, ReportOutput* html, const std::string& writtenAt,
                          const std::function<void(const std::string& warning)>& warn,
                          const std::function<void(const nlohmann::json& run)>& each) {
  ReportResult result;
  // The page's summary rows and its sections come after what is counted over every run.
  FilePtr rows(nullptr, &std::fclose);
  FilePtr sections(nullptr, &std::fclose);
  if (html != nullptr) {
    rows = Scratch(&result.htmlError);
    // Tried only when the first file is there, so the reason for the first failure stays, and
    // testing sections alone covers both.
    if (rows != nullptr) sections = Scratch(&result.htmlError);
    // Without room for its parts the page is not begun; the CSV still is.
    if (sections == nullptr) {
      result.htmlWhole = false;
      html = nullptr;
    }
  }
  Buffered csvOut(csv);
  Buffered rowsOut(rows.get());
  Buffered sectionsOut(sections.get());
  HtmlTally tally;
  if (csv != nullptr) csvOut.Add(CsvHeader());
  std::size_t number = 0;
  result.scan = ScanHistory(
      historyPath, filter,
      [&](const nlohmann::json& run) {
        // Counts from 1 over the runs that pass the filter, and ties a summary row to its section.
        ++number;
        if (each) each(run);
        if (csv != nullptr) csvOut.Add(CsvRunRow(run));
        if (html == nullptr) return;
        tally.Add(run);
        rowsOut.Add(HtmlSummaryRow(run, number));
        sectionsOut.Add(HtmlSection(run, number));
      },
      warn);
  if (csv != nullptr) result.csvWhole = csvOut.Flush();
  if (html == nullptr) return result;
  // False until the last Flush succeeds, so the early returns below need not set it.
  result.htmlWhole = false;
  if (!rowsOut.Flush() || !sectionsOut.Flush()) {
    result.htmlError =
        "no room for the report's parts: " + (rowsOut.Ok() ? sectionsOut.Error() : rowsOut.Error());
    return result;
  }
  Buffered page(html);
  page.Add(tally.Head(writtenAt));
  if (!CopyInto(rows.get(), page, &result.htmlError)) return result;
  page.Add(HtmlTableEnd());
  if (!CopyInto(sections.get(), page, &result.htmlError)) return result;
  page.Add(HtmlEnd());
  result.htmlWhole = page.Flush();
  return result;
}

}  // namespace zelta
