// The window menu's "Save report...": what this session's runs leave to hand on, as zelta-cli's
// report and certificates make it.

#include <cctype>

#include "app/record/certificate.h"
#include "app/record/certificate_files.h"
#include "app/record/report_writers.h"
#include "app/record/run_record.h"
#include "app/window_logic.h"
#include "platform/replacing_file.h"

namespace zelta {

namespace {

bool NamesPdf(const std::string& name) {
  if (name.size() < 4) return false;
  std::string suffix = name.substr(name.size() - 4);
  for (char& c : suffix) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return suffix == ".pdf";
}

}  // namespace

void WindowLogic::mnuSaveReportClick() {
  // A run under way has no record yet; its drive and the window are still its own.
  if (running || startupFailed) return;
  if (sessionRuns.empty()) {
    ShowInfo(kNoRunToReport);
    return;
  }
  const std::string filter = PdfCertificatesBuilt()
                                 ? std::string(kHtmlReportFilter) + "|" + kPdfReportFilter
                                 : std::string(kHtmlReportFilter);
  const std::string name = view.SaveFileName(filter, "zelta-report.html");
  if (name.empty()) return;
  const std::string writtenAt = IsoUtc(RunRecord::Clock::now());
  std::string bytes;
  std::string why;
  bool made = true;
  if (NamesPdf(name) && PdfCertificatesBuilt()) {
    const CertificateParties parties = PartiesFromSettings({});
    std::vector<CertificateContent> contents;
    contents.reserve(sessionRuns.size());
    for (const nlohmann::json& run : sessionRuns) {
      contents.push_back(CertificateOf(run, parties, writtenAt));
    }
    made = CertificatesPdf(contents, LocalePaper(), &bytes, &why);
  } else {
    bytes = HtmlReport(sessionRuns, writtenAt, "this session's runs");
  }
  if (!made || !WriteWholeFile(name, bytes, &why)) {
    ShowError("The report was not written: " + name + ": " + why);
  }
}

}  // namespace zelta
