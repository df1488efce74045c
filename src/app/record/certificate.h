#pragma once
// A certificate of one drive run, to hand to the customer with the drive: who tested it for whom,
// the drive and its serial number (also as a Code 128 bar code), each item's result, a verdict
// stamp and a line to sign. The same content is drawn as a self-contained HTML page and as a PDF.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace zelta {

// Who the certificate speaks for: the shop that tested and the customer it tested for, from the
// command line or else the settings SHOP and CUSTOMER; empty when neither gives one.
struct CertificateParties {
  std::string shop;
  std::string customer;
};
// The settings' shop and customer, each replaced by the one given when it is not empty.
CertificateParties PartiesFromSettings(const CertificateParties& given);

enum class Paper { A4, Letter };
struct PaperSize {
  double widthMm;
  double heightMm;
};
PaperSize SizeOf(Paper paper);

struct CertificateField {
  std::string label;
  std::string value;
  bool moment = false;  // a date and time, which never wraps
};

struct CertificateItemRow {
  std::string item;
  std::string result;  // "PASS", "FAIL" or "not run"
  std::string seconds;
  std::string reason;
  std::string counts;  // a repeated run's "passed / failed"; empty otherwise
};

// What a certificate says, in the order it says it; every text already fit for a page.
struct CertificateContent {
  std::string shop;
  std::string customer;
  std::string verdict;                      // "PASS", "FAIL", "INTERRUPTED", "NOT TESTED"
  std::string verdictNote;                  // what the verdict means for this run
  std::string driveName;                    // "KALDOR CD-RW KD4411R 1.20"
  std::string serial;                       // empty: the drive reported none
  std::optional<std::vector<int>> barcode;  // Code 128 widths of the serial
  std::vector<CertificateField> drive;      // the drive's identity
  std::vector<CertificateField> test;       // when, where, by whom
  bool repeated = false;
  std::vector<CertificateItemRow> items;
  std::string technician;     // the run's operator, printed under the signature line
  std::string simulatedNote;  // not empty for a run on the simulated PC
  std::string footer;
  std::string writtenAt;  // ISO 8601 UTC
  std::string title;      // of the document: "Self-test certificate KALDOR ... KD4411R-30517"
  std::string runMark;    // whose run it is, for the page's head (CertificateRunMark)
};

// The certificate of one run (a run object or history line); `writtenAt` is ISO 8601 UTC.
CertificateContent CertificateOf(const nlohmann::json& run, const CertificateParties& parties,
                                 const std::string& writtenAt);

// "KALDOR-CD-RW-KD4411R_KD4411R-30517_20270103T072546Z_PASS": model, serial, start and verdict,
// in letters, digits, '-' and '_' only, whatever the drive sent.
std::string CertificateFileStem(const nlohmann::json& run);
// What a certificate page carries near its start to say whose run it is (start, end, computer,
// address and serial), so that a later report knows its own certificate from another run's.
std::string CertificateRunMark(const nlohmann::json& run);
// How far from its start a page carries the mark.
inline constexpr std::size_t kRunMarkReach = 4096;

// The bar code's narrowest bar, in millimetres, as wide as the certificate's space lets it be;
// 0 when the symbol is too long to print narrow bars an office printer and a scanner manage.
double BarcodeModuleMm(const std::vector<int>& widths);
// All modules of the symbol with its quiet zones.
int BarcodeModules(const std::vector<int>& widths);
inline constexpr double kBarcodeHeightMm = 12.0;

std::string CertificateHtml(const CertificateContent& content);

// Whether this build draws PDF certificates (the Linux builds; the Windows ones write HTML).
bool PdfCertificatesBuilt();
// The certificate as a PDF of that paper; false with why (also where PDF is not built).
bool CertificatePdf(const CertificateContent& content, Paper paper, std::string* pdf,
                    std::string* why);
// Several certificates in one PDF, each on pages of its own.
bool CertificatesPdf(const std::vector<CertificateContent>& contents, Paper paper, std::string* pdf,
                     std::string* why);

}  // namespace zelta
