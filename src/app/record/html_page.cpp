#include "app/record/html_page.h"

#include <algorithm>

#include "app/record/run_fields.h"

namespace zelta {

namespace {

// A4 is the narrower (180 mm inside these margins), Letter the shorter (249 mm). Borders lie
// inside their boxes (separate, no spacing): a collapsed outer border is half outside the table
// and is cut at the print margin; and the body keeps half a millimetre from the margin, since a
// printer clips at a width in whole device pixels. Moments, headings, item names and verdicts
// never wrap (a long reason or serial would squeeze them to a letter a line); long drive texts
// wrap anywhere rather than push a table past the margin.
constexpr char kSharedStyle[] = R"(
@page { margin: 15mm; }
* { box-sizing: border-box; }
html { -webkit-print-color-adjust: exact; print-color-adjust: exact; }
body { font-family: "DejaVu Sans", sans-serif; font-size: 10pt; color: #000;
       margin: 0 auto; padding: 0 0.5mm; max-width: 180mm; }
h1 { font-size: 16pt; margin: 0 0 2mm; }
h2 { font-size: 12pt; margin: 0 0 2mm; }
table { border-collapse: separate; border-spacing: 0; width: 100%; margin: 0 0 3mm;
        border-top: 0.3mm solid #999; border-left: 0.3mm solid #999; }
th, td { border-right: 0.3mm solid #999; border-bottom: 0.3mm solid #999; padding: 1mm 1.5mm;
         text-align: left; vertical-align: top; overflow-wrap: anywhere; }
th { background: #eee; white-space: nowrap; overflow-wrap: normal; }
tr { break-inside: avoid; page-break-inside: avoid; }
td.n { text-align: right; }
.n, .t { white-space: nowrap; overflow-wrap: normal; }
dl { display: grid; grid-template-columns: max-content minmax(0, 1fr); gap: 0.5mm 4mm;
     margin: 0 0 3mm; }
dt { font-weight: bold; }
dd { margin: 0; overflow-wrap: anywhere; }
.PASS { color: #060; font-weight: bold; }
.FAIL { color: #a00; font-weight: bold; }
.INTERRUPTED, .NOTTESTED { color: #740; font-weight: bold; }
.sim { color: #a00; }
@media print { body { max-width: none; } a { color: #000; } }
)";

}  // namespace

std::string HtmlPageStart(const std::string& title, const char* style, const std::string& head) {
  std::string out = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
  if (!head.empty()) out += head + "\n";
  out += "<title>" + HtmlText(title) + "</title>\n<style>";
  out += kSharedStyle;
  out += style;
  out += "</style>\n</head>\n<body>\n";
  return out;
}

std::string VerdictClass(const std::string& verdict) {
  std::string css = verdict;
  css.erase(std::remove(css.begin(), css.end(), ' '), css.end());
  return css;
}

std::string VerdictSpan(const std::string& verdict) {
  return "<span class=\"" + VerdictClass(verdict) + "\">" + HtmlText(verdict) + "</span>";
}

}  // namespace zelta
