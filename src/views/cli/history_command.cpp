#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "app/bench/exit_codes.h"
#include "app/record/certificate_files.h"
#include "app/record/history.h"
#include "app/record/report_stream.h"
#include "app/record/report_writers.h"
#include "app/record/run_record.h"
#include "platform/replacing_file.h"
#include "platform/state_place.h"
#include "util/printable.h"
#include "views/cli/commands.h"
#include "views/cli/console.h"
#include "views/cli/drive_json.h"

namespace zelta::cli {

namespace {

using nlohmann::json;

// The command line's filter, or false (with the message) when it is not usable.
bool FilterOf(const Options& options, HistoryFilter* filter) {
  if (!options.since.empty() && !IsHistoryDate(options.since)) {
    Refuse(options.json, kExitUsage, "usage",
           "--since: \"" + Printable(options.since) +
               "\" is not a date such as 2026-03-15 or 2026-03-15T14:05:09Z (UTC)");
    return false;
  }
  *filter = {options.serial, options.since, options.includeSimulated};
  return true;
}

void Warn(const std::string& warning) {
  WriteLine(stderr, Printable(warning));
}

// The history's file; empty, with why said, when no place for it is known.
std::string HistoryPath() {
  std::string problem;
  std::string path = HistoryFilePath(&problem);
  if (path.empty()) WriteLine(stderr, "The history cannot be read: " + Printable(problem));
  return path;
}

// How a reading of the history ended: a read error said, no history said, the simulated runs
// left out counted.
int Finished(const HistoryScan& scan, const std::string& path, int exitCode) {
  if (!scan.found && !path.empty()) WriteLine(stderr, "No history yet: " + Printable(path));
  if (scan.simulatedLeftOut != 0) {
    WriteLine(stderr, std::to_string(scan.simulatedLeftOut) +
                          " run(s) on the simulated PC left out; --include-simulated shows them.");
  }
  if (!scan.readError.empty()) {
    WriteLine(stderr, "zelta-cli: " + Printable(scan.readError));
    return kExitIoError;
  }
  return exitCode;
}

// Standard output that could not take everything (a full disk under a redirection) is said.
int OutputChecked(int exitCode) {
  if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return exitCode;
  WriteLine(stderr, std::string("zelta-cli: cannot write the output: ") + std::strerror(errno));
  return kExitIoError;
}

// Whatever the history holds, nothing is held of it but the run at hand; a lack of memory all the
// same is said, not ended on.
template <typename Command>
int WithoutAbort(const Command& command) {
  try {
    return command();
  } catch (const std::bad_alloc&) {
    WriteLine(stderr, "zelta-cli: out of memory while reading the history");
    return kExitNoMemory;
  }
}

// A report file, written as it goes into a file of its own beside the previous report, which it
// replaces only once whole: never through a link or into a FIFO or device in its place.
class FileOutput : public ReportOutput {
 public:
  explicit FileOutput(const std::string& path) { opened_ = file_.Open(path, {}, &why_); }

  bool Write(const char* data, std::size_t size) override {
    return opened_ && file_.Write(data, size);
  }
  // Puts the report in its place when it is whole; otherwise the previous one stays. False, with
  // why, when it did not: the file's own reason, or when it has none (the report's parts had no
  // room) cause.
  bool Finish(bool whole, const std::string& cause, std::string* why) {
    if (!opened_) {
      *why = why_;
      return false;
    }
    if (!whole && !cause.empty()) {
      file_.Discard();
      *why = cause;
      return false;
    }
    // A write that failed shows here, and the previous report stays.
    return file_.Commit(why);
  }

 private:
  ReplacingFile file_;
  bool opened_ = false;
  std::string why_;
};

// The certificates of the runs as the report reads them, one at a time into the folder.
class Certificates {
 public:
  explicit Certificates(const Options& options)
      : folder_(options.certificateFolder),
        writer_({folder_, PartiesFromSettings(options.parties), options.paper,
                 IsoUtc(RunRecord::Clock::now())}) {
    std::string why;
    ready_ = writer_.Begin(&why);
    if (!ready_) {
      WriteLine(stderr,
                "Unable to write certificates into " + Printable(folder_) + ": " + Printable(why));
    }
  }

  void Add(const json& run) {
    if (!ready_) return;
    std::vector<std::string> written;
    std::string why;
    if (writer_.Write(run, &written, &why)) {
      ++written_;
    } else {
      WriteLine(stderr, "Unable to write " + Printable(why));
      ++failed_;
    }
  }

  // Says what was written; false when something was not.
  bool Finish() const {
    if (!ready_) return false;
    WriteLine(stdout, std::to_string(written_) + " certificate(s) written to " +
                          Printable(folder_) +
                          (PdfCertificatesBuilt()
                               ? " (HTML and PDF)."
                               : " (HTML only: PDF certificates are not part of this build)."));
    return failed_ == 0;
  }

 private:
  std::string folder_;
  CertificateWriter writer_;
  bool ready_ = false;
  std::size_t written_ = 0;
  std::size_t failed_ = 0;
};

std::string ItemSummary(const json& run) {
  std::string failed;
  int passed = 0;
  const json& items = ObjectAt(run, "items");
  if (!items.is_array()) return {};
  for (const json& item : items) {
    const std::string result = TextAt(item, "result");
    if (result == "pass") ++passed;
    if (result == "fail") failed += (failed.empty() ? "" : ", ") + TextAt(item, "name");
  }
  std::string text = std::to_string(passed) + " passed";
  if (!failed.empty()) text += ", failed: " + failed;
  return text;
}

std::string HistoryLineText(const json& run) {
  const std::string serial = SerialOf(run);
  std::string line = TextAt(run, "startedAt") + "  " + RunVerdict(run) + "  " +
                     (DriveName(run).empty() ? "no drive" : DriveName(run)) + "  " +
                     (!serial.empty()      ? "serial " + serial
                      : SerialNotRead(run) ? std::string("serial not read")
                                           : std::string("no serial number")) +
                     "  " + TextAt(run, "ended");
  const std::string items = ItemSummary(run);
  if (!items.empty()) line += " (" + items + ")";
  // A repeated run: its items are the last cycle's; the verdict counts every cycle.
  if (const json& cycles = ObjectAt(run, "cycles"); cycles.is_number_integer() && cycles > 1) {
    line += "  last of " + std::to_string(cycles.get<long long>()) + " cycles";
  }
  if (!TextAt(run, "operator").empty()) line += "  operator " + TextAt(run, "operator");
  if (!TextAt(run, "asset").empty()) line += "  asset " + TextAt(run, "asset");
  if (ObjectAt(run, "simulated") == true) line += "  simulated";
  return line;
}

}  // namespace

int ShowHistory(const Options& options) {
  HistoryFilter filter;
  if (!FilterOf(options, &filter)) return kExitUsage;
  const std::string path = HistoryPath();
  return WithoutAbort([&] {
    // The JSON array is written one run at a time, as it would be printed whole.
    bool first = true;
    const HistoryScan scan = ScanHistory(
        path, filter,
        [&](const json& run) {
          if (!options.json) {
            WriteLine(stdout, Printable(HistoryLineText(run)));
            return;
          }
          std::string text = JsonText(run);
          for (std::size_t at = text.find('\n'); at != std::string::npos;
               at = text.find('\n', at + 3)) {
            text.insert(at + 1, "  ");
          }
          std::fputs(first ? "[\n  " : ",\n  ", stdout);
          std::fputs(text.c_str(), stdout);
          first = false;
        },
        Warn);
    if (options.json) std::fputs(first ? "[]\n" : "\n]\n", stdout);
    if (scan.found && scan.runs == 0 && !options.json) WriteLine(stderr, "No run matches.");
    return OutputChecked(Finished(scan, path, kExitPassed));
  });
}

int WriteReport(const Options& options) {
  HistoryFilter filter;
  if (!FilterOf(options, &filter)) return kExitUsage;
  const std::string path = HistoryPath();
  return WithoutAbort([&] {
    std::unique_ptr<FileOutput> csv;
    std::unique_ptr<FileOutput> html;
    if (!options.csvPath.empty()) csv = std::make_unique<FileOutput>(options.csvPath);
    if (!options.htmlPath.empty()) html = std::make_unique<FileOutput>(options.htmlPath);
    std::unique_ptr<Certificates> certificates;
    if (!options.certificateFolder.empty()) certificates = std::make_unique<Certificates>(options);
    const ReportResult result =
        WriteReports(path, filter, csv.get(), html.get(), IsoUtc(RunRecord::Clock::now()), Warn,
                     [&](const json& run) {
                       if (certificates != nullptr) certificates->Add(run);
                     });
    int status = Finished(result.scan, path, kExitPassed);
    if (certificates != nullptr && !certificates->Finish()) status = kExitIoError;
    const auto close = [&](std::unique_ptr<FileOutput>& out, const std::string& file, bool whole,
                           const std::string& error) {
      if (out == nullptr) return;
      std::string why;
      if (out->Finish(whole, error, &why)) return;
      WriteLine(stderr, "Unable to write " + Printable(file) + ": " + Printable(why));
      status = kExitIoError;
    };
    // A history read only in part makes no report: the previous one stays.
    const bool read = result.scan.readError.empty();
    const std::string unread = read ? "" : "the history could not be read to its end";
    close(csv, options.csvPath, result.csvWhole && read, unread);
    close(html, options.htmlPath, result.htmlWhole && read, read ? result.htmlError : unread);
    if (status == kExitPassed) {
      WriteLine(stdout, std::to_string(result.scan.runs) + " drive run(s) in the report.");
    }
    return OutputChecked(status);
  });
}

}  // namespace zelta::cli
