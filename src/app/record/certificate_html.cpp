// The certificate as one self-contained page: the bar code and the stamp's mark are inline SVG.

#include <cstdio>

#include "app/record/certificate.h"
#include "app/record/code128.h"
#include "app/record/html_page.h"
#include "app/record/run_fields.h"

namespace zelta {

namespace {

// The stamp stands beside the heading; the signature block is kept whole on its page.
constexpr char kStyle[] = R"(
header { display: flex; justify-content: space-between; align-items: flex-start; gap: 6mm;
         border-bottom: 0.6mm solid #000; padding-bottom: 3mm; margin-bottom: 3mm; }
.shop { font-size: 13pt; font-weight: bold; margin: 0 0 1mm; overflow-wrap: anywhere; }
.customer { margin: 1mm 0 0; overflow-wrap: anywhere; }
.stamp { flex: none; width: 48mm; border: 0.9mm solid currentColor; border-radius: 2.5mm;
         padding: 2mm 3mm; text-align: center; }
.stamp svg { display: block; margin: 0 auto 1mm; }
.stamp .word { font-size: 20pt; font-weight: bold; white-space: nowrap; }
.stamp.PASS { color: #060; } .stamp.FAIL { color: #a00; }
.stamp.INTERRUPTED, .stamp.NOTTESTED { color: #740; }
p.note { font-weight: bold; margin: 0 0 3mm; }
table.items th:nth-child(-n+3) { width: 1%; white-space: nowrap; }
p.sim { border: 0.5mm solid #a00; color: #a00; padding: 1.5mm 2mm; font-weight: bold; }
.identity { display: flex; gap: 6mm; align-items: flex-start; }
.identity dl { flex: 1; min-width: 0; }
.code { flex: none; text-align: center; font-family: "DejaVu Sans Mono", monospace; }
.code svg { display: block; margin-bottom: 1mm; }
.sign { display: flex; gap: 10mm; margin-top: 14mm; break-inside: avoid;
        page-break-inside: avoid; }
.sign div { border-top: 0.3mm solid #000; padding-top: 1mm; font-size: 9pt; }
.sign .who { flex: 2; } .sign .when { flex: 1; }
footer { margin-top: 6mm; color: #333; font-size: 8pt; }
)";

// Two decimals with the CSS unit attached: 9 gives "9.00mm".
std::string Millimetres(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2fmm", value);
  return text;
}

// Draws in whole modules and lets the SVG scale them: the viewBox is as many units wide as there
// are modules and 10 high, while width and height give the real size in millimetres. Turning off
// preserveAspectRatio allows the two directions to scale differently.
std::string BarcodeSvg(const std::vector<int>& widths) {
  const int modules = BarcodeModules(widths);
  const double module = BarcodeModuleMm(widths);
  // Without a usable module width the result is empty, and CertificateHtml then leaves out the
  // whole code block, the serial beneath it included.
  if (module == 0.0) return {};
  std::string svg = "<svg width=\"" + Millimetres(module * modules) + "\" height=\"" +
                    Millimetres(kBarcodeHeightMm) + "\" viewBox=\"0 0 " + std::to_string(modules) +
                    " 10\" preserveAspectRatio=\"none\" shape-rendering=\"crispEdges\" "
                    "role=\"img\" aria-label=\"Code 128 bar code of the serial number\">"
                    "<path fill=\"#000\" d=\"";
  // The first bar starts after the quiet zone, the blank margin a scanner needs. From there the
  // widths alternate between bar and space, beginning with a bar.
  int at = kCode128QuietModules;
  bool bar = true;
  for (const int width : widths) {
    if (bar) {
      // One closed rectangle per bar: 2 modules wide at position 10 gives "M10 0h2v10h-2z".
      svg += "M" + std::to_string(at) + " 0h" + std::to_string(width) + "v10h-" +
             std::to_string(width) + "z";
    }
    // Spaces draw nothing but still move the position on.
    at += width;
    bar = !bar;
  }
  return svg + "\"/></svg>";
}

// A tick for a pass, a cross for a fail, a bar for the rest: the stamp reads without colour too.
std::string MarkSvg(const std::string& verdict) {
  // The points lie in a 24-unit square and are the same ones that Stamp uses for the PDF, so a
  // change here belongs there too. Any verdict other than these two exact words gets the bar.
  const char* path = verdict == "PASS"   ? "M4 13 L10 19 L20 5"
                     : verdict == "FAIL" ? "M5 5 L19 19 M19 5 L5 19"
                                         : "M4 12 L20 12";
  return std::string(
             "<svg width=\"9mm\" height=\"9mm\" "
             "viewBox=\"0 0 24 24\" aria-hidden=\"true\"><path d=\"") +
         path +
         "\" fill=\"none\" stroke=\"currentColor\" stroke-width=\"3.2\" "
         "stroke-linecap=\"round\" stroke-linejoin=\"round\"/></svg>";
}

// Appends to out. Labels and values both go through HtmlText, since they are data and not markup;
// a moment gets the class "t" as well.
void Fields(std::string& out, const std::vector<CertificateField>& fields) {
  out += "<dl>\n";
  for (const CertificateField& field : fields) {
    out += "<dt>" + HtmlText(field.label) + "</dt><dd" + (field.moment ? " class=\"t\"" : "") +
           ">" + HtmlText(field.value) + "</dd>\n";
  }
  out += "</dl>\n";
}

// The flag content.repeated governs both the extra heading and the extra cell in each row. They
// have to change together, or the rows no longer match the head.
void Items(std::string& out, const CertificateContent& content) {
  out += "<table class=\"items\">\n<tr><th>Item</th><th>Result</th><th>Seconds</th><th>Reason</th>";
  out += content.repeated ? "<th class=\"n\">Passed / failed</th></tr>\n" : "</tr>\n";
  for (const CertificateItemRow& row : content.items) {
    // Results other than these two words are written as plain text without a verdict span.
    const bool judged = row.result == "PASS" || row.result == "FAIL";
    out += "<tr><td class=\"t\">" + HtmlText(row.item) + "</td><td class=\"t\">" +
           (judged ? VerdictSpan(row.result) : HtmlText(row.result)) + "</td><td class=\"n\">" +
           HtmlText(row.seconds) + "</td><td>" + HtmlText(row.reason) + "</td>";
    if (content.repeated) out += "<td class=\"n\">" + HtmlText(row.counts) + "</td>";
    out += "</tr>\n";
  }
  out += "</table>\n";
}

}  // namespace

// Builds the page from top to bottom in one string. Optional parts (shop, simulated note, bar
// code, technician) vanish completely when empty, while a missing customer is replaced by a phrase
// so that the line stays.
std::string CertificateHtml(const CertificateContent& content) {
  // The mark goes before the style, well within the reach a later report reads.
  std::string out = HtmlPageStart(content.title, kStyle, content.runMark);
  out += "<header>\n<div>\n";
  if (!content.shop.empty()) out += "<p class=\"shop\">" + HtmlText(content.shop) + "</p>\n";
  out += "<h1>Drive self-test certificate</h1>\n";
  out += "<p class=\"customer\">For: " + HtmlText(Or(content.customer, "customer not given")) +
         "</p>\n</div>\n";
  // The class selects the colour in kStyle. The frame and the mark follow it through currentColor,
  // so neither names a colour itself.
  out += "<div class=\"stamp " + VerdictClass(content.verdict) + "\">" + MarkSvg(content.verdict) +
         "<div class=\"word\">" + HtmlText(content.verdict) + "</div></div>\n</header>\n";
  out += "<p class=\"note\">" + HtmlText(content.verdictNote) + "</p>\n";
  if (!content.simulatedNote.empty()) {
    out += "<p class=\"sim\">" + HtmlText(content.simulatedNote) + "</p>\n";
  }
  out += "<h2>" + HtmlText(content.driveName) + "</h2>\n<div class=\"identity\">\n";
  Fields(out, content.drive);
  // Empty in two cases: the content has no bar code, or BarcodeSvg found no module width for it.
  const std::string code = content.barcode ? BarcodeSvg(*content.barcode) : std::string();
  if (!code.empty()) {
    out += "<div class=\"code\">" + code + HtmlText(content.serial) + "</div>\n";
  }
  out += "</div>\n<h2>Test</h2>\n";
  Fields(out, content.test);
  Items(out, content);
  // The label stands below the line to sign on, because that line is the top border of the div.
  out += "<div class=\"sign\"><div class=\"who\">Signature of the technician" +
         (content.technician.empty() ? std::string() : ": " + HtmlText(content.technician)) +
         "</div><div class=\"when\">Date</div></div>\n";
  out += "<footer>" + HtmlText(content.footer) + "</footer>\n";
  out += kHtmlPageEnd;
  return out;
}

}  // namespace zelta
