// SeSkinForm1's look: the border, the caption band with the title, and the caption buttons.

#include <algorithm>

#include "se_skin_form.h"

namespace zelta::win32 {

namespace {

// The caption's two shades are used by both Paint and DrawButton; they must stay the same in both
// for the button corners to blend in.
constexpr COLORREF kCaptionLight = RGB(96, 128, 186);
constexpr COLORREF kCaptionDark = RGB(40, 66, 120);
constexpr COLORREF kRing = RGB(58, 86, 140);
constexpr COLORREF kOuterLine = RGB(31, 46, 82);
constexpr COLORREF kInnerLight = RGB(150, 175, 220);
constexpr COLORREF kInnerShade = RGB(20, 30, 56);

// Blends each channel in whole numbers: step 0 gives from, step equal to steps gives to. Red from
// 96 to 40 at step 5 of 10 is 96 - 28 = 68. steps counts as at least 1, so a band one pixel high
// does not divide by zero.
COLORREF Mix(COLORREF from, COLORREF to, int step, int steps) {
  const auto channel = [&](int a, int b) { return a + (b - a) * step / std::max(steps, 1); };
  return RGB(channel(GetRValue(from), GetRValue(to)), channel(GetGValue(from), GetGValue(to)),
             channel(GetBValue(from), GetBValue(to)));
}

// Uses the device context's own stock brush, so no brush has to be created and deleted for each
// row of a gradient.
void FillColour(HDC dc, const RECT& r, COLORREF colour) {
  SetDCBrushColor(dc, colour);
  FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
}

// LineTo leaves out the end point, so callers give an end one pixel beyond the last one they want
// with a thin pen.
void Line(HDC dc, int x1, int y1, int x2, int y2) {
  MoveToEx(dc, x1, y1, nullptr);
  LineTo(dc, x2, y2);
}

}  // namespace

// ---- Painting -----------------------------------------------------------------------------------

void SeSkinForm::Paint(HDC dc) const {
  if (!active) return;
  RECT all{};
  GetClientRect(host, &all);
  const int top = Scale(kBorderTop);
  // The caption band, shaded top to bottom, and the border ring; the host paints the inside.
  for (int y = 0; y < top; ++y) {
    // One row at a time; top - 1 steps make the last row exactly the dark shade.
    const RECT row{0, y, all.right, y + 1};
    FillColour(dc, row, Mix(kCaptionLight, kCaptionDark, y, top - 1));
  }
  FillColour(dc, {0, top, Scale(kBorderLeft), all.bottom}, kRing);
  FillColour(dc, {all.right - Scale(kBorderRight), top, all.right, all.bottom}, kRing);
  FillColour(dc, {0, all.bottom - Scale(kBorderBottom), all.right, all.bottom}, kRing);
  // The raised look: a dark outline, a light inner edge, a shade right and below.
  HGDIOBJ previousPen = SelectObject(dc, GetStockObject(DC_PEN));
  // The stock pen takes its colour from the device context, so the colour can change below without
  // selecting another pen.
  SetDCPenColor(dc, kOuterLine);
  HGDIOBJ previousBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
  // With the null brush selected only the outline is drawn and the inside stays untouched.
  Rectangle(dc, 0, 0, all.right, all.bottom);
  SetDCPenColor(dc, kInnerLight);
  Line(dc, 1, 1, all.right - 2, 1);
  Line(dc, 1, 1, 1, all.bottom - 2);
  SetDCPenColor(dc, kInnerShade);
  // Ends at bottom - 1, which is not drawn, so the last pixel lies at bottom - 2, where the lower
  // shade line runs.
  Line(dc, all.right - 2, 1, all.right - 2, all.bottom - 1);
  Line(dc, 1, all.bottom - 2, all.right - 1, all.bottom - 2);
  SelectObject(dc, previousBrush);
  SelectObject(dc, previousPen);

  // The title, between the window-menu button and the buttons on the right.
  int left = Scale(kBorderLeft) + Scale(3);
  int right = all.right - Scale(kBorderRight) - Scale(2);
  // The room for the title starts as the whole caption and is narrowed by each button that exists,
  // with a gap of 4 scaled pixels. A window with few buttons thus gets a longer title.
  for (const CaptionButton& button : captionButtons) {
    if (button.handle == nullptr) continue;
    RECT r{};
    GetWindowRect(button.handle, &r);
    // Turns the two corners of the rectangle from screen into host coordinates, in which the title
    // is drawn.
    MapWindowPoints(nullptr, host, reinterpret_cast<POINT*>(&r), 2);
    if (button.button == kSystemMenu) {
      left = std::max(left, static_cast<int>(r.right) + Scale(4));
    } else {
      right = std::min(right, static_cast<int>(r.left) - Scale(4));
    }
  }
  // A title longer than 255 characters is cut to fit the buffer.
  char title[256] = {};
  GetWindowTextA(host, title, sizeof title);
  RECT text{left, Scale(kCaptionTop), right, Scale(kCaptionTop + kCaptionHeight)};
  const HGDIOBJ previousFont = SelectObject(dc, titleFont);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, RGB(255, 255, 255));
  // An ampersand is shown as it is, and a title too long for the room ends in dots.
  DrawTextA(dc, title, -1, &text,
            DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
  SelectObject(dc, previousFont);
}

void SeSkinForm::DrawButton(const DRAWITEMSTRUCT& item) const {
  // The button is found by its control ID; Handle has already made sure that it is one of the
  // skin's.
  Button kind = kClose;
  for (const CaptionButton& button : captionButtons) {
    if (button.id == static_cast<int>(item.CtlID)) kind = button.button;
  }
  HDC dc = item.hDC;
  const RECT& r = item.rcItem;
  const int width = r.right - r.left;
  const int height = r.bottom - r.top;
  // The caption behind the rounded corners.
  RECT position{};
  GetWindowRect(item.hwndItem, &position);
  MapWindowPoints(nullptr, host, reinterpret_cast<POINT*>(&position), 2);
  const int top = Scale(kBorderTop);
  for (int y = 0; y < height; ++y) {
    // The button continues the caption's gradient at its own place: with its top at host row 5,
    // its row 3 gets the colour of host row 8. Without this the corners would stand out as a
    // rectangle.
    FillColour(dc, {0, y, width, y + 1},
               Mix(kCaptionLight, kCaptionDark, position.top + y, top - 1));
  }
  const bool pressed = (item.itemState & ODS_SELECTED) != 0;
  const bool disabled = (item.itemState & ODS_DISABLED) != 0;
  // Disabled goes before pressed and uses one colour for both ends, so the face is flat.
  const COLORREF upper = disabled  ? RGB(90, 106, 136)
                         : pressed ? RGB(64, 104, 176)
                                   : RGB(109, 143, 200);
  const COLORREF lower = disabled  ? RGB(90, 106, 136)
                         : pressed ? RGB(36, 60, 110)
                                   : RGB(49, 81, 140);
  // The region leaves out its right and lower edge, hence the extra pixel each way.
  HRGN face = CreateRoundRectRgn(0, 0, width + 1, height + 1, Scale(5), Scale(5));
  // Clips the gradient to the rounded face. The device context takes a copy, so face can still be
  // used for the frame and has to be deleted here.
  SelectClipRgn(dc, face);
  for (int y = 0; y < height; ++y)
    FillColour(dc, {0, y, width, y + 1}, Mix(upper, lower, y, height - 1));
  SelectClipRgn(dc, nullptr);
  // The keyboard focus shows as a white frame.
  SetDCBrushColor(dc, (item.itemState & ODS_FOCUS) != 0 ? RGB(255, 255, 255) : RGB(43, 63, 107));
  FrameRgn(dc, face, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)), 1, 1);
  DeleteObject(face);

  // The glyph in a 14-pixel square at the middle, white.
  const int x0 = (width - Scale(14)) / 2;
  const int y0 = (height - Scale(14)) / 2;
  const auto at = [&](int x, int y) { return POINT{x0 + Scale(x), y0 + Scale(y)}; };
  HPEN pen = CreatePen(PS_SOLID, std::max(1, Scale(2)), RGB(255, 255, 255));
  const HGDIOBJ previousPen = SelectObject(dc, pen);
  const auto line = [&](int x1, int y1, int x2, int y2) {
    const POINT a = at(x1, y1);
    const POINT b = at(x2, y2);
    Line(dc, a.x, a.y, b.x, b.y);
  };
  // Two buttons undo what they did, so their glyph follows the window's state, as their names do
  // in UpdateButtonNames.
  const bool alternate = (kind == kRollUp && rolledUp) || (kind == kMaximise && IsZoomed(host));
  switch (kind) {
    case kSystemMenu:
      for (int y : {4, 7, 10}) line(3, y, 11, y);
      break;
    case kRollUp: {
      // Up when it would fold, down when folded.
      SetDCBrushColor(dc, RGB(255, 255, 255));
      const HGDIOBJ previousBrush = SelectObject(dc, GetStockObject(DC_BRUSH));
      // The tip is at y 4 above a base at y 9; folded, the two heights change places and the arrow
      // points down.
      POINT arrow[3] = {at(3, 9), at(11, 9), at(7, 4)};
      if (alternate) {
        arrow[0] = at(3, 4);
        arrow[1] = at(11, 4);
        arrow[2] = at(7, 9);
      }
      Polygon(dc, arrow, 3);
      SelectObject(dc, previousBrush);
      // The bar stands for the edge the window folds against: above the arrow at y 2, or below it
      // at y 11 when folded.
      line(3, alternate ? 11 : 2, 11, alternate ? 11 : 2);
      break;
    }
    case kTray:
      // A shaft with two strokes meeting at its foot, over a base line: an arrow pointing down to
      // the tray.
      line(7, 2, 7, 9);
      line(4, 6, 7, 9);
      line(10, 6, 7, 9);
      line(3, 11, 11, 11);
      break;
    case kMinimise:
      line(3, 10, 11, 10);
      break;
    case kMaximise:
      if (alternate) {
        // No filling, so the shaded face shows through the outline.
        SelectObject(dc, GetStockObject(NULL_BRUSH));
        const POINT a = at(3, 5);
        const POINT b = at(10, 12);
        Rectangle(dc, a.x, a.y, b.x, b.y);
        // Only the upper and right edge of the window behind are drawn; the front one covers the
        // rest.
        line(5, 3, 11, 3);
        line(11, 3, 11, 9);
      } else {
        SelectObject(dc, GetStockObject(NULL_BRUSH));
        const POINT a = at(3, 3);
        const POINT b = at(12, 12);
        Rectangle(dc, a.x, a.y, b.x, b.y);
        // A second stroke just under the upper edge thickens it into a title bar.
        line(3, 4, 11, 4);
      }
      break;
    case kClose:
      line(3, 3, 11, 11);
      line(11, 3, 3, 11);
      break;
    case kAllButtons:  // a set of buttons, never one button's kind
      break;
  }
  // The pen must be out of the device context before it is deleted.
  SelectObject(dc, previousPen);
  DeleteObject(pen);
}

}  // namespace zelta::win32
