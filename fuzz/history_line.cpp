// Feeds arbitrary text to the history's line reader and what reads a run back: the verdict and
// names, the CSV and HTML reports, the certificate's page and file name, and the JSON the program
// writes of it. A history is a file anyone may edit. What a report makes of any run must stay a
// report: no control byte in the CSV but its line ends, no cell a spreadsheet takes for a formula,
// no control or bidirectional character on a page, a file name of safe characters only, JSON that
// reads back as the run.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/record/certificate.h"
#include "app/record/history.h"
#include "app/record/json_text.h"
#include "app/record/report_writers.h"
#include "fuzz_support.h"

namespace {

void CheckCsv(const std::string& csv) {
  bool quoted = false;
  bool cellStart = true;
  for (std::size_t i = 0; i < csv.size(); ++i) {
    const auto c = static_cast<unsigned char>(csv[i]);
    if (c == '\r') {
      Check(!quoted && i + 1 < csv.size() && csv[i + 1] == '\n');
      ++i;
      cellStart = true;
      continue;
    }
    Check(c >= 0x20 && c != 0x7F);
    Check(!(c == 0xC2 && i + 1 < csv.size() && static_cast<unsigned char>(csv[i + 1]) < 0xA0));
    if (cellStart && c == '"') {
      quoted = true;
      cellStart = false;
      // A quoted cell's text may not start a formula either.
      Check(i + 1 >= csv.size() || std::string("=+-@").find(csv[i + 1]) == std::string::npos);
      continue;
    }
    if (cellStart) Check(std::string("=+-@").find(static_cast<char>(c)) == std::string::npos);
    cellStart = false;
    if (quoted && c == '"') {
      if (i + 1 < csv.size() && csv[i + 1] == '"') {
        ++i;
      } else {
        quoted = false;
      }
    } else if (!quoted && c == ',') {
      cellStart = true;
    }
  }
  Check(!quoted);
}

// A page's text: line ends, but no other control character, and none of the bidirectional
// controls that would reorder what is printed around them.
void CheckPage(const std::string& page) {
  for (std::size_t i = 0; i < page.size(); ++i) {
    const auto c = static_cast<unsigned char>(page[i]);
    Check(c >= 0x20 || c == '\n');
    Check(c != 0x7F);
    Check(page.compare(i, 3, "\xE2\x80\xAE") != 0 && page.compare(i, 3, "\xE2\x81\xA6") != 0);
    Check(!(c == 0xC2 && i + 1 < page.size() && static_cast<unsigned char>(page[i + 1]) < 0xA0));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string line(reinterpret_cast<const char*>(data), size);
  nlohmann::json run;
  if (!zelta::ParseHistoryLine(line, &run)) return 0;
  Check(run.is_object());
  zelta::RunVerdict(run);
  zelta::DriveName(run);
  zelta::SerialOf(run);
  CheckCsv(zelta::CsvReport({run}));
  CheckPage(zelta::HtmlReport({run}, "2026-03-15T14:05:09Z", "the history of runs"));
  CheckPage(zelta::CertificateHtml(zelta::CertificateOf(run, {}, "2026-03-15T14:05:09Z")));
  const std::string stem = zelta::CertificateFileStem(run);
  Check(!stem.empty() && stem.size() < 220 && stem.front() != '-');
  for (const char c : stem) {
    Check((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
          c == '_');
  }
  // Written as the program writes the history and its JSON output, it reads back as the same run.
  const std::string text = zelta::JsonTextOf(run, -1);
  nlohmann::json back;
  Check(zelta::ParseHistoryLine(text, &back));
  Check(back == nlohmann::json::parse(text));
  return 0;
}
