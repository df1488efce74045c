#include <cstdio>
#include <string>

#include "app/bench/exit_codes.h"
#include "app/record/certificate_files.h"
#include "app/record/history.h"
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

// Reads the history with the command line's filter; warnings go to standard error. False (with
// the message) when the filter is not usable.
bool LoadHistory(const Options& options, HistoryContents* contents, std::string* path) {
  if (!options.since.empty() && !IsHistoryDate(options.since)) {
    Refuse(options.json, kExitUsage, "usage",
           "--since: \"" + Printable(options.since) +
               "\" is not a date such as 2026-03-15 or 2026-03-15T14:05:09Z (UTC)");
    return false;
  }
  std::string problem;
  *path = HistoryFilePath(&problem);
  if (path->empty()) WriteLine(stderr, "The history cannot be read: " + Printable(problem));
  *contents = ReadHistory(*path, {options.serial, options.since, options.includeSimulated});
  for (const std::string& warning : contents->warnings) WriteLine(stderr, Printable(warning));
  if (contents->simulatedLeftOut != 0) {
    WriteLine(stderr, std::to_string(contents->simulatedLeftOut) +
                          " run(s) on the simulated PC left out; --include-simulated shows them.");
  }
  return true;
}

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
                     (serial.empty() ? "no serial number" : "serial " + serial) + "  " +
                     TextAt(run, "ended");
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

// Writes a certificate of each run into the folder; false once one could not be written (the
// others are still written).
bool WriteCertificates(const Options& options, const std::vector<json>& runs) {
  CertificateWriter writer({options.certificateFolder, PartiesFromSettings(options.parties),
                            options.paper, IsoUtc(RunRecord::Clock::now())});
  std::string why;
  if (!writer.Begin(&why)) {
    WriteLine(stderr, "Unable to write certificates into " + Printable(options.certificateFolder) +
                          ": " + Printable(why));
    return false;
  }
  bool whole = true;
  std::size_t certificates = 0;
  std::vector<std::string> written;
  for (const json& run : runs) {
    written.clear();
    if (writer.Write(run, &written, &why)) {
      ++certificates;
    } else {
      WriteLine(stderr, "Unable to write " + Printable(why));
      whole = false;
    }
  }
  WriteLine(stdout, std::to_string(certificates) + " certificate(s) written to " +
                        Printable(options.certificateFolder) +
                        (PdfCertificatesBuilt()
                             ? " (HTML and PDF)."
                             : " (HTML only: PDF certificates are not part of this build)."));
  return whole;
}

}  // namespace

int ShowHistory(const Options& options) {
  HistoryContents contents;
  std::string path;
  if (!LoadHistory(options, &contents, &path)) return kExitUsage;
  if (!contents.found && !path.empty()) WriteLine(stderr, "No history yet: " + Printable(path));
  if (options.json) {
    PrintJson(stdout, json(contents.runs));
    return kExitPassed;
  }
  for (const json& run : contents.runs) WriteLine(stdout, Printable(HistoryLineText(run)));
  if (contents.found && contents.runs.empty()) WriteLine(stderr, "No run matches.");
  return kExitPassed;
}

int WriteReport(const Options& options) {
  HistoryContents contents;
  std::string path;
  if (!LoadHistory(options, &contents, &path)) return kExitUsage;
  if (!contents.found && !path.empty()) WriteLine(stderr, "No history yet: " + Printable(path));
  int status = kExitPassed;
  const auto write = [&](const std::string& file, const std::string& text) {
    if (file.empty()) return;
    std::string why;
    if (!WriteWholeFile(file, text, &why)) {
      WriteLine(stderr, "Unable to write " + Printable(file) + ": " + Printable(why));
      status = kExitIoError;
    }
  };
  write(options.csvPath, CsvReport(contents.runs));
  write(options.htmlPath, HtmlReport(contents.runs, IsoUtc(RunRecord::Clock::now())));
  if (!options.certificateFolder.empty() && !WriteCertificates(options, contents.runs)) {
    status = kExitIoError;
  }
  if (status == kExitPassed) {
    WriteLine(stdout, std::to_string(contents.runs.size()) + " drive run(s) in the report.");
  }
  return status;
}

}  // namespace zelta::cli
