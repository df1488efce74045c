// The certificate as a PDF, drawn with cairo and laid out with Pango: plain C libraries that need
// no display, embed the fonts they use (with the text, so that a reader can search and copy it)
// and are what GTK prints with. Builds without them (the Windows ones) write HTML certificates
// only.

#include "app/record/certificate.h"

#ifdef ZELTA_PDF_CERTIFICATES

#include <cairo-pdf.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <memory>

#include "app/record/code128.h"
#include "zelta_version.h"

namespace zelta {

namespace {

// A PDF point is 1/72 inch and an inch is 25.4 mm, so one millimetre is about 2.83 points.
constexpr double kPointsPerMm = 72.0 / 25.4;
constexpr double kMarginMm = 15.0;
constexpr double kStampWidthMm = 48.0;
constexpr double kGapMm = 6.0;
constexpr double kPadMm = 1.2;
constexpr double kRuleMm = 0.3;

struct Colour {
  double red, green, blue;
};
constexpr Colour kBlack{0, 0, 0};
constexpr Colour kDim{0.2, 0.2, 0.2};
constexpr Colour kRule{0.6, 0.6, 0.6};
constexpr Colour kShade{0.93, 0.93, 0.93};
// The stamp colours of the HTML page as fractions: #060 has green 0x66 / 255 = 0.4, #a00 has red
// 0.667, and #740 is 0.467 and 0.267.
constexpr Colour kGreen{0, 0.4, 0};
constexpr Colour kRed{0.667, 0, 0};
constexpr Colour kAmber{0.467, 0.267, 0};

Colour VerdictColour(const std::string& verdict) {
  if (verdict == "PASS") return kGreen;
  if (verdict == "FAIL") return kRed;
  return kAmber;
}

// The size is in points, unlike the other measures here, which are millimetres.
struct Font {
  double points = 10;
  bool bold = false;
  bool mono = false;
};
constexpr Font kBody{};
constexpr Font kBold{10, true};
constexpr Font kSmall{8};

// Makes a C library's release function the deleter of a unique_ptr. The function is a template
// argument, so the deleter holds no state.
template <typename T, void (*Free)(T*)>
struct Freer {
  void operator()(T* p) const { Free(p); }
};
using Surface = std::unique_ptr<cairo_surface_t, Freer<cairo_surface_t, cairo_surface_destroy>>;
using Cairo = std::unique_ptr<cairo_t, Freer<cairo_t, cairo_destroy>>;
// Takes void* so that one deleter serves both the Pango context and the layout, which are GObjects
// counted by reference.
void Unref(void* object) {
  g_object_unref(object);
}
using Context = std::unique_ptr<PangoContext, Freer<void, Unref>>;
using Layout = std::unique_ptr<PangoLayout, Freer<void, Unref>>;

// Cairo calls this with the PDF's bytes piece by piece, in order. The closure is the caller's
// string, which must stay alive until the surface is finished.
cairo_status_t Append(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// Draws in millimetres from the page's top left corner, a cursor going down the page and onto
// the next when a block does not fit.
class Pages {
 public:
  Pages(cairo_t* cr, PaperSize size) : cr_(cr), size_(size) {
    // From here on every coordinate and line width given to cairo is in millimetres.
    cairo_scale(cr_, kPointsPerMm, kPointsPerMm);
    context_.reset(pango_cairo_create_context(cr_));
    // Font sizes in points, user units in millimetres.
    pango_cairo_context_set_resolution(context_.get(), 25.4);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    pango_cairo_context_set_font_options(context_.get(), options);
    cairo_font_options_destroy(options);
    // Pango would otherwise round glyph positions to whole units. A unit is a millimetre here, so
    // the letters would be spaced unevenly.
    pango_context_set_round_glyph_positions(context_.get(), FALSE);
    y = kMarginMm;
  }

  // A certificate from the top of a fresh page; continued heads the pages it goes on to.
  void Begin(std::string continued) {
    // Resets only the cursor and the heading. The caller must have ended the previous
    // certificate's page with cairo_show_page, or the new one is drawn over it.
    continued_ = std::move(continued);
    y = kMarginMm;
  }

  double Left() const { return kMarginMm; }
  // The room between the side margins: 210 - 2 * 15 = 180 mm on A4.
  double Width() const { return size_.widthMm - 2 * kMarginMm; }
  double Right() const { return size_.widthMm - kMarginMm; }

  // The height of `text` laid out `width` wide.
  double Measure(const std::string& text, double width, Font font) {
    return Height(LayOut(text, width, font).get());
  }
  // The width of the text without wrapping: -1 makes LayOut set no width limit.
  double NaturalWidth(const std::string& text, Font font) {
    const Layout layout = LayOut(text, -1, font);
    int width = 0;
    int height = 0;
    pango_layout_get_size(layout.get(), &width, &height);
    // Pango counts in 1/1024 of a unit, so 30720 is 30 mm.
    return static_cast<double>(width) / PANGO_SCALE;
  }
  // Draws `text` at (x, top) `width` wide; its height.
  double Text(double x, double top, double width, const std::string& text, Font font,
              Colour colour = kBlack, PangoAlignment alignment = PANGO_ALIGN_LEFT) {
    // Laid out just as Measure does it, so a height measured with the same text, width and font is
    // the height drawn. Callers rely on this to reserve room first.
    const Layout layout = LayOut(text, width, font);
    pango_layout_set_alignment(layout.get(), alignment);
    SetColour(colour);
    cairo_move_to(cr_, x, top);
    pango_cairo_show_layout(cr_, layout.get());
    return Height(layout.get());
  }

  void Box(double x, double top, double width, double height, Colour colour, double line) {
    SetColour(colour);
    cairo_set_line_width(cr_, line);
    // The line is centred on the rectangle's edge, so half of its width falls outside the given
    // size.
    cairo_rectangle(cr_, x, top, width, height);
    cairo_stroke(cr_);
  }
  void Fill(double x, double top, double width, double height, Colour colour) {
    SetColour(colour);
    cairo_rectangle(cr_, x, top, width, height);
    cairo_fill(cr_);
  }
  void Line(double x1, double y1, double x2, double y2, Colour colour, double width) {
    SetColour(colour);
    cairo_set_line_width(cr_, width);
    cairo_move_to(cr_, x1, y1);
    cairo_line_to(cr_, x2, y2);
    cairo_stroke(cr_);
  }
  cairo_t* Cr() { return cr_; }

  // Room for `height` more on this page, or a new page.
  void Need(double height) {
    // With 297 mm of height and a 15 mm margin the limit is 282: at y = 270 a block of 12 still
    // fits and one of 13 goes to the next page. Callers ask for a whole block before drawing it,
    // and must read y again afterwards because it may have jumped back to the top.
    if (y + height <= size_.heightMm - kMarginMm) return;
    // Ends the page but keeps the context's state, so the millimetre scale still holds on the next
    // one.
    cairo_show_page(cr_);
    y = kMarginMm;
    // The heading uses up room as well, so the block starts below it with a gap of 3 mm.
    y += Text(Left(), y, Width(), continued_, kSmall, kDim) + 3;
  }

  // The cursor, in millimetres from the top of the page. The drawing functions outside the class
  // read it and move it on themselves; Text, Box, Fill and Line leave it alone.
  double y = 0;

 private:
  Layout LayOut(const std::string& text, double width, Font font) {
    Layout layout(pango_layout_new(context_.get()));
    PangoFontDescription* description = pango_font_description_new();
    pango_font_description_set_family(description, font.mono ? "DejaVu Sans Mono" : "DejaVu Sans");
    // Pango wants points times PANGO_SCALE: 10 points become 10240.
    pango_font_description_set_size(description, static_cast<int>(font.points * PANGO_SCALE));
    pango_font_description_set_weight(description,
                                      font.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_layout_set_font_description(layout.get(), description);
    // The layout has its own copy, so the description can go.
    pango_font_description_free(description);
    // Zero or less means no limit, which NaturalWidth depends on.
    if (width > 0) {
      pango_layout_set_width(layout.get(), static_cast<int>(width * PANGO_SCALE));
      // Breaks between words where possible and inside a word that is too long for the line, so a
      // long serial stays within its column.
      pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
    }
    pango_layout_set_text(layout.get(), text.data(), static_cast<int>(text.size()));
    return layout;
  }
  static double Height(PangoLayout* layout) {
    int width = 0;
    int height = 0;
    pango_layout_get_size(layout, &width, &height);
    return static_cast<double>(height) / PANGO_SCALE;
  }
  void SetColour(Colour colour) {
    cairo_set_source_rgb(cr_, colour.red, colour.green, colour.blue);
  }

  // Borrowed: the caller owns it and must keep it alive longer than this object.
  cairo_t* cr_;
  PaperSize size_;
  std::string continued_;
  Context context_;
};

// The stamp: a tick, a cross or a bar over the verdict in a frame of its colour; its height.
double Stamp(Pages& pages, double x, double top, const std::string& verdict) {
  const Colour colour = VerdictColour(verdict);
  constexpr double kMark = 9.0;
  // Measured at the width and font it is drawn with below, so a verdict that wraps onto a second
  // line makes the frame taller.
  const double word = pages.Measure(verdict, kStampWidthMm - 4, {20, true});
  // From the top: 2 mm of padding, the mark, a gap of 1, the word and 2 mm of padding.
  const double height = 2 + kMark + 1 + word + 2;
  cairo_t* cr = pages.Cr();
  // The round caps and joins and the line width set below must not carry over to the rules and
  // boxes drawn later.
  cairo_save(cr);
  cairo_set_source_rgb(cr, colour.red, colour.green, colour.blue);
  // The frame's line lies inside the stamp's box, as a CSS border does.
  constexpr double kLine = 0.9;
  cairo_set_line_width(cr, kLine);
  // Text drawn earlier leaves a current point behind, and the first arc would otherwise be joined
  // to it by a line.
  cairo_new_sub_path(cr);
  constexpr double kRadius = 2.5;
  const double left = x + kLine / 2;
  const double right = x + kStampWidthMm - kLine / 2;
  const double upper = top + kLine / 2;
  const double bottom = top + height - kLine / 2;
  // The y axis points down, so growing angles run clockwise: -90 to 0 degrees is the top right
  // corner. Each arc is joined to the end of the one before by a straight line, which makes the
  // sides.
  cairo_arc(cr, right - kRadius, upper + kRadius, kRadius, -G_PI / 2, 0);
  cairo_arc(cr, right - kRadius, bottom - kRadius, kRadius, 0, G_PI / 2);
  cairo_arc(cr, left + kRadius, bottom - kRadius, kRadius, G_PI / 2, G_PI);
  cairo_arc(cr, left + kRadius, upper + kRadius, kRadius, G_PI, 3 * G_PI / 2);
  cairo_close_path(cr);
  cairo_stroke(cr);
  // The mark in a 24-unit square, as the HTML page draws it.
  const double unit = kMark / 24;
  const double markX = x + (kStampWidthMm - kMark) / 2;
  const double markY = top + 2;
  // With no current point cairo_line_to acts as a move, so the first point after a new path or
  // sub-path starts a stroke.
  const auto at = [&](double u, double v) {
    cairo_line_to(cr, markX + u * unit, markY + v * unit);
  };
  cairo_set_line_width(cr, 3.2 * unit);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_new_path(cr);
  if (verdict == "PASS") {
    at(4, 13), at(10, 19), at(20, 5);
  } else if (verdict == "FAIL") {
    at(5, 5), at(19, 19);
    // Lifts the pen between the two strokes of the cross; otherwise a line would run from (19, 19)
    // to (19, 5).
    cairo_new_sub_path(cr);
    at(19, 5), at(5, 19);
  } else {
    at(4, 12), at(20, 12);
  }
  cairo_stroke(cr);
  cairo_restore(cr);
  pages.Text(x + 2, markY + kMark + 1, kStampWidthMm - 4, verdict, {20, true}, colour,
             PANGO_ALIGN_CENTER);
  return height;
}

// Text on the left and the stamp on the right start at the same height. The text gets what the
// stamp and the gap leave, 180 - 48 - 6 = 126 mm on A4, and the taller side decides where the rule
// goes.
void Header(Pages& pages, const CertificateContent& content) {
  const double top = pages.y;
  const double width = pages.Width() - kStampWidthMm - kGapMm;
  double y = top;
  if (!content.shop.empty()) {
    y += pages.Text(pages.Left(), y, width, content.shop, {13, true}) + 1;
  }
  y += pages.Text(pages.Left(), y, width, "Drive self-test certificate", {16, true}) + 1;
  y += pages.Text(
      pages.Left(), y, width,
      "For: " + (content.customer.empty() ? std::string("customer not given") : content.customer),
      kBody);
  const double stamp = Stamp(pages, pages.Right() - kStampWidthMm, top, content.verdict);
  pages.y = std::max(y, top + stamp) + 3;
  pages.Line(pages.Left(), pages.y, pages.Right(), pages.y, kBlack, 0.6);
  pages.y += 3;
}

// Labels in bold and their values beside them, `width` wide, down from the cursor.
void Fields(Pages& pages, double width, const std::vector<CertificateField>& fields) {
  // The widest label sets the column for all the rows, so the values line up.
  double labels = 0;
  for (const CertificateField& field : fields) {
    labels = std::max(labels, pages.NaturalWidth(field.label, kBold));
  }
  // Adds a gap but never takes more than half the width. With 180 mm and a widest label of 40 the
  // column is 44: labels wrap at 42, and values start at 44 with 136 mm for themselves. Labels cut
  // short by the limit wrap instead of running into the values.
  labels = std::min(labels + 4, width / 2);
  for (const CertificateField& field : fields) {
    // The taller of the two sides sets the row's height, and asking for it before drawing keeps a
    // label and its value on the same page.
    const double height = std::max(pages.Measure(field.label, labels - 2, kBold),
                                   pages.Measure(field.value, width - labels, kBody));
    pages.Need(height);
    pages.Text(pages.Left(), pages.y, labels - 2, field.label, kBold);
    pages.Text(pages.Left() + labels, pages.y, width - labels, field.value, kBody);
    pages.y += height + 0.6;
  }
}

void Barcode(Pages& pages, double x, double top, const std::vector<int>& widths, double module,
             const std::string& serial) {
  const double width = module * BarcodeModules(widths);
  // Starts after the quiet zone, and the widths alternate from a bar on, as in the HTML page's bar
  // code.
  double at = x + module * kCode128QuietModules;
  bool bar = true;
  for (const int modules : widths) {
    if (bar) pages.Fill(at, top, module * modules, kBarcodeHeightMm, kBlack);
    at += module * modules;
    bar = !bar;
  }
  pages.Text(x, top + kBarcodeHeightMm + 0.8, width, serial, {10, false, true}, kBlack,
             PANGO_ALIGN_CENTER);
}

void Identity(Pages& pages, const CertificateContent& content) {
  // Asked for before the name is drawn, so that the heading does not end up alone at the foot of a
  // page.
  pages.Need(20);
  pages.y += pages.Text(pages.Left(), pages.y, pages.Width(), content.driveName, {12, true}) + 2;
  // A missing bar code and a module width of 0 are treated alike: the code's width becomes 0, the
  // fields take the full width and no code is drawn.
  const double module = content.barcode ? BarcodeModuleMm(*content.barcode) : 0.0;
  const double codeWidth = module > 0 ? module * BarcodeModules(*content.barcode) : 0.0;
  // The 6 mm are for the serial printed below the bars. The top is read after this call, since it
  // may start a new page.
  pages.Need(kBarcodeHeightMm + 6);
  const double top = pages.y;
  Fields(pages, pages.Width() - (codeWidth > 0 ? codeWidth + kGapMm : 0), content.drive);
  if (codeWidth > 0) {
    Barcode(pages, pages.Right() - codeWidth, top, *content.barcode, module, content.serial);
    // A short list of fields ends beside the bars, so the cursor moves down to clear them and the
    // serial.
    if (pages.y > top) pages.y = std::max(pages.y, top + kBarcodeHeightMm + 6);
  }
  pages.y += 3;
}

struct Column {
  const char* title;
  double width;  // 0: what the others leave
  PangoAlignment alignment;
};

void Items(Pages& pages, const CertificateContent& content) {
  std::vector<Column> columns = {{"Item", 30, PANGO_ALIGN_LEFT},
                                 {"Result", 17, PANGO_ALIGN_LEFT},
                                 {"Seconds", 21, PANGO_ALIGN_RIGHT}};
  if (content.repeated) columns.push_back({"Passed / failed", 28, PANGO_ALIGN_LEFT});
  // Must stay last: the width left over goes to columns.back().
  columns.push_back({"Reason", 0, PANGO_ALIGN_LEFT});
  double used = 0;
  for (const Column& column : columns) used += column.width;
  // The fixed columns take 30 + 17 + 21 = 68 mm, or 96 with the counts, which leaves 112 or 84 on
  // A4.
  columns.back().width = pages.Width() - used;

  // Draws one row at the cursor. The cells are matched to the columns by index, so they must come
  // in the same order and may not outnumber them. All are measured first, because the tallest sets
  // the height of every box in the row.
  const auto row = [&](const std::vector<std::string>& cells, bool head) {
    double height = 0;
    for (std::size_t i = 0; i < cells.size(); ++i) {
      height = std::max(
          height, pages.Measure(cells[i], columns[i].width - 2 * kPadMm, head ? kBold : kBody));
    }
    height += 2 * kPadMm;
    pages.Need(height);
    double x = pages.Left();
    // Filled before the text and the boxes, as later drawing covers earlier drawing.
    if (head) pages.Fill(x, pages.y, pages.Width(), height, kShade);
    for (std::size_t i = 0; i < cells.size(); ++i) {
      // Index 1 is the Result column, so the words PASS or FAIL in another cell stay plain.
      const bool verdict = !head && i == 1 && (cells[i] == "PASS" || cells[i] == "FAIL");
      pages.Text(x + kPadMm, pages.y + kPadMm, columns[i].width - 2 * kPadMm, cells[i],
                 head || verdict ? kBold : kBody, verdict ? VerdictColour(cells[i]) : kBlack,
                 head ? PANGO_ALIGN_LEFT : columns[i].alignment);
      pages.Box(x, pages.y, columns[i].width, height, kRule, kRuleMm);
      x += columns[i].width;
    }
    pages.y += height;
  };
  std::vector<std::string> head;
  head.reserve(columns.size());
  for (const Column& column : columns) head.emplace_back(column.title);
  row(head, true);
  for (const CertificateItemRow& item : content.items) {
    std::vector<std::string> cells = {item.item, item.result, item.seconds};
    // Goes in before the reason, under the same flag that added the column.
    if (content.repeated) cells.push_back(item.counts);
    cells.push_back(item.reason);
    row(cells, false);
  }
  pages.y += 3;
}

void Signature(Pages& pages, const CertificateContent& content) {
  constexpr double kAbove = 14;
  const std::string who =
      "Signature of the technician" + (content.technician.empty() ? "" : ": " + content.technician);
  // Two thirds for the name and one for the date, after 10 mm between them: (180 - 10) * 2 / 3 =
  // 113.3 mm on A4.
  const double whoWidth = (pages.Width() - 10) * 2 / 3;
  // Asks for the blank space to sign in, the line and the caption together, so a page break cannot
  // part them.
  pages.Need(kAbove + pages.Measure(who, whoWidth, {9}) + 2);
  pages.y += kAbove;
  const double dateX = pages.Left() + whoWidth + 10;
  pages.Line(pages.Left(), pages.y, pages.Left() + whoWidth, pages.y, kBlack, kRuleMm);
  pages.Line(dateX, pages.y, pages.Right(), pages.y, kBlack, kRuleMm);
  const double height = pages.Text(pages.Left(), pages.y + 1, whoWidth, who, {9});
  pages.Text(dateX, pages.y + 1, pages.Right() - dateX, "Date", {9});
  pages.y += height + 7;
}

// Draws one certificate from the cursor down, in the order of the HTML page. Pages::Begin must
// have run before, since the header is drawn without asking for room.
void Draw(Pages& pages, const CertificateContent& content) {
  Header(pages, content);
  pages.y += pages.Text(pages.Left(), pages.y, pages.Width(), content.verdictNote, kBold) + 3;
  if (!content.simulatedNote.empty()) {
    // The frame is drawn before its text, so the height has to be known first. The width must
    // match the one passed to Text below, or the frame will not fit.
    const double height =
        pages.Measure(content.simulatedNote, pages.Width() - 4, kBold) + 2 * kPadMm;
    pages.Box(pages.Left(), pages.y, pages.Width(), height, kRed, 0.5);
    pages.Text(pages.Left() + 2, pages.y + kPadMm, pages.Width() - 4, content.simulatedNote, kBold,
               kRed);
    pages.y += height + 3;
  }
  Identity(pages, content);
  // Keeps the heading together with the start of its fields.
  pages.Need(12);
  pages.y += pages.Text(pages.Left(), pages.y, pages.Width(), "Test", {12, true}) + 2;
  Fields(pages, pages.Width(), content.test);
  pages.y += 3;
  Items(pages, content);
  Signature(pages, content);
  const double footer = pages.Measure(content.footer, pages.Width(), kSmall);
  pages.Need(footer);
  pages.Text(pages.Left(), pages.y, pages.Width(), content.footer, kSmall, kDim);
}

}  // namespace

bool PdfCertificatesBuilt() {
  return true;
}

// Makes one PDF of all the certificates, in the order given. The string is emptied first and
// filled as cairo writes, so it may hold part of a file after a cairo error; use it only when the
// result is true. A null why is allowed here.
bool CertificatesPdf(const std::vector<CertificateContent>& contents, Paper paper, std::string* pdf,
                     std::string* why) {
  pdf->clear();
  if (contents.empty()) {
    if (why != nullptr) *why = "no run to certify";
    return false;
  }
  const CertificateContent& first = contents.front();
  const PaperSize size = SizeOf(paper);
  // The surface is sized in points, before the scale to millimetres exists.
  Surface surface(cairo_pdf_surface_create_for_stream(Append, pdf, size.widthMm * kPointsPerMm,
                                                      size.heightMm * kPointsPerMm));
  const std::string title =
      contents.size() == 1
          ? first.title
          : "Self-test certificates of " + std::to_string(contents.size()) + " drive runs";
  cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_TITLE, title.c_str());
  // A PDF has one author, so with several runs the first one's shop stands for all.
  cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_AUTHOR, first.shop.c_str());
  const std::string creator = std::string("ZELTA ") + kVersionText;
  cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_CREATOR, creator.c_str());
  // The moment it was written, not the moment the file was made: the same history makes the same
  // certificate.
  cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_CREATE_DATE,
                                 first.writtenAt.c_str());
  {
    // The inner scope releases the layout objects first and then the drawing context, before the
    // surface is finished.
    Cairo cr(cairo_create(surface.get()));
    Pages pages(cr.get(), size);
    // Each certificate on pages of its own.
    for (const CertificateContent& content : contents) {
      pages.Begin(content.driveName + (content.serial.empty() ? "" : ", serial " + content.serial) +
                  ": continued");
      Draw(pages, content);
      // Need ends a page only when a block does not fit, so the last page of each certificate is
      // ended here.
      cairo_show_page(cr.get());
    }
  }
  // Finishing writes out the rest of the PDF through Append. The status is read afterwards so that
  // it covers this step too, and the string is complete only from here on.
  cairo_surface_finish(surface.get());
  const cairo_status_t status = cairo_surface_status(surface.get());
  if (status != CAIRO_STATUS_SUCCESS) {
    if (why != nullptr) *why = cairo_status_to_string(status);
    return false;
  }
  return true;
}

}  // namespace zelta

#else

namespace zelta {

// CertificateWriter::Write asks this after saving the page and, on false, reports success with the
// page alone.
bool PdfCertificatesBuilt() {
  return false;
}

// Has the same signature as the drawing version, so callers compile unchanged in either build.
bool CertificatesPdf(const std::vector<CertificateContent>&, Paper, std::string* pdf,
                     std::string* why) {
  pdf->clear();
  if (why != nullptr) *why = "PDF certificates are not part of this build";
  return false;
}

}  // namespace zelta

#endif

namespace zelta {

// Shared by both builds: a batch of one, with the same rules for pdf and why.
bool CertificatePdf(const CertificateContent& content, Paper paper, std::string* pdf,
                    std::string* why) {
  return CertificatesPdf({content}, paper, pdf, why);
}

}  // namespace zelta
