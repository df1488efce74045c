// frmMain's controls: the design's table of controls, their fonts and places, the hints and the
// names screen readers read.

#include <algorithm>
#include <cstring>

#include "app/image_list_glyphs.h"
#include "app/item_rows.h"
#include "control_ids.h"
#include "tfrm_main.h"

namespace zelta::win32 {

namespace {

constexpr int kGlyphSide = 16;

constexpr COLORREF kPanelColour = RGB(0xEE, 0xF2, 0xF8);
constexpr COLORREF kPanelBorder = RGB(0x6F, 0x84, 0xAD);

int GlyphOf(HWND picture) {
  return static_cast<int>(reinterpret_cast<INT_PTR>(GetPropA(picture, kGlyphProperty))) - 1;
}

}  // namespace

// One control of the design: its ID, class, style, text, place and size in design pixels.
struct TfrmMain::ControlEntry {
  enum class Parent { Window, Panel };
  int id;
  Parent parent;
  const char* windowClass;
  DWORD style;
  const char* text;
  int left, top, width, height;
  Font font;
  // Check boxes: a caption too wide for the box is set narrower.
  bool fitCaption = false;
  // Below its siblings (frames and pictures behind the rows).
  bool behind = false;
  // In the item rows: the step of the ID from one row to the next.
  int idStep = 1;
};

namespace {

using Entry = TfrmMain::ControlEntry;
using P = Entry::Parent;
using Font = TfrmMain::Font;

// The window's own controls, then TePanel1's. A drop-down list's height is that of its open list.
// The order is the keyboard's; frames and pictures go behind the rest.
const Entry kWindowControls[] = {
    {IDC_cboDrives, P::Window, WC_COMBOBOXA, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, "", 4, 8,
     333, 200, Font::DriveList},
    {IDC_chkSaveLog, P::Window, WC_BUTTONA, BS_AUTOCHECKBOX | WS_TABSTOP, " Save Log", 344, 10, 69,
     17, Font::Bold, true},
    // A button drawn as its glyph, so that the keyboard reaches it (Space opens the chooser).
    {IDC_Image1, P::Window, WC_BUTTONA, BS_OWNERDRAW | WS_TABSTOP, "Choose the log file", 420, 11,
     16, 16, Font::Label},
    {IDC_TePanel1, P::Window, kPanelWindowClass, WS_CLIPSIBLINGS, "Test panel", 4, 36, 481, 241,
     Font::Label},
};

constexpr int kItems = item_rows::kItemBox.left;
constexpr int kLamps = item_rows::kResultBox.left;

// Item row N, with its top at item_rows::RowTop(N) inside TePanel1; IDs are those of row 0.
const Entry kRowControls[] = {
    // The caption comes from the item table.
    {IDC_chkItem0, P::Panel, WC_BUTTONA, BS_CHECKBOX | WS_TABSTOP, nullptr, kItems + 8, 12, 85, 17,
     Font::Bold, true},
    {IDC_imgItem0Pass, P::Panel, WC_STATICA, SS_OWNERDRAW, "", kLamps + 8, 12, 16, 16, Font::Label},
    // As high as the lamps, their text on the lamps' middle.
    {IDC_TeAdvancedLabel1, P::Panel, WC_STATICA, SS_LEFT | SS_CENTERIMAGE, "Pass", kLamps + 32, 12,
     34, 16, Font::Bold, false, false, 2},
    {IDC_imgItem0Fail, P::Panel, WC_STATICA, SS_OWNERDRAW, "", kLamps + 72, 12, 16, 16,
     Font::Label},
    {IDC_TeAdvancedLabel1 + 1, P::Panel, WC_STATICA, SS_LEFT | SS_CENTERIMAGE, "Fail", kLamps + 96,
     12, 34, 16, Font::Bold, false, false, 2},
};

const Entry kPanelControls[] = {
    {IDC_lblMsg, P::Panel, WC_STATICA, SS_LEFT | SS_NOPREFIX, "", 283, 32, 165, 45, Font::Label},
    {IDC_lblItem, P::Panel, WC_STATICA, SS_CENTER | SS_NOPREFIX, "", 283, 96, 165, 17,
     Font::BoldUnderline},
    {IDC_lblItemHint, P::Panel, WC_STATICA, SS_LEFT | SS_NOPREFIX, "", 283, 116, 165, 57,
     Font::Bold},
    {IDC_imgRunFlag, P::Panel, WC_STATICA, SS_OWNERDRAW, "Run marker", 8, 24, 16, 16, Font::Label},
    {IDC_cmdStartTest, P::Panel, WC_BUTTONA, BS_OWNERDRAW | WS_TABSTOP, "Start", 269, 208, 93, 32,
     Font::Bold},
    {IDC_cmdExit, P::Panel, WC_BUTTONA, BS_OWNERDRAW | WS_TABSTOP, "Exit", 375, 208, 93, 32,
     Font::Bold},
};

// The rows' black frames, behind the rows.
const Entry kRowFrames[] = {
    {IDC_gbox0, P::Panel, WC_STATICA, SS_OWNERDRAW | WS_CLIPSIBLINGS, nullptr, kItems, 0,
     item_rows::kItemBox.width, item_rows::kHeight, Font::Label, false, true},
    {IDC_resultBox0, P::Panel, WC_STATICA, SS_OWNERDRAW | WS_CLIPSIBLINGS, "", kLamps, 0,
     item_rows::kResultBox.width, item_rows::kHeight, Font::Label, false, true},
};

// The logo and the card are part of the panel's backdrop; their controls carry the hint, the name
// and the places.
const Entry kPictures[] = {
    {IDC_Image2, P::Panel, WC_STATICA, SS_OWNERDRAW | WS_CLIPSIBLINGS, "Logo", 30, 206, 169, 33,
     Font::Label, false, true},
    {IDC_Image3, P::Panel, WC_STATICA, SS_OWNERDRAW | WS_CLIPSIBLINGS, "Decoration", 267, 18, 209,
     183, Font::Label, false, true},
};

}  // namespace

HWND TfrmMain::Add(const ControlEntry& entry, int idOffset, int topOffset, const char* text) {
  HWND parent = entry.parent == ControlEntry::Parent::Window ? window : panel;
  const int id = entry.id + idOffset * entry.idStep;
  Control control;
  control.design = {entry.left, entry.top + topOffset, entry.left + entry.width,
                    entry.top + topOffset + entry.height};
  control.font = entry.font;
  control.fitCaption = entry.fitCaption;
  const bool isPanel = std::strcmp(entry.windowClass, kPanelWindowClass) == 0;
  control.handle =
      CreateWindowExA(isPanel ? WS_EX_CONTROLPARENT : 0, entry.windowClass,
                      text != nullptr ? text : entry.text, WS_CHILD | WS_VISIBLE | entry.style, 0,
                      0, 0, 0, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance,
                      isPanel ? static_cast<void*>(&panelWindow) : nullptr);
  SendMessageA(control.handle, WM_SETFONT,
               reinterpret_cast<WPARAM>(fonts[static_cast<int>(entry.font)]), FALSE);
  if (isPanel) panel = control.handle;
  if (entry.behind) {
    SetWindowPos(control.handle, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
  controls.push_back(control);
  Place(controls.back());
  return control.handle;
}

void TfrmMain::CreateControls() {
  for (const ControlEntry& entry : kWindowControls) Add(entry, 0, 0, nullptr);
  for (int n = 0; n < kItemCount; ++n) {
    for (ControlEntry entry : kRowControls) {
      if (entry.id == IDC_chkItem0 && (n == 1 || n == 5)) entry.width = 81;
      Add(entry, n, item_rows::RowTop(n), entry.id == IDC_chkItem0 ? ItemAt(n).caption : nullptr);
    }
  }
  for (const ControlEntry& entry : kPanelControls) Add(entry, 0, 0, nullptr);
  for (int n = 0; n < kItemCount; ++n) {
    for (const ControlEntry& entry : kRowFrames) {
      Add(entry, n, item_rows::RowTop(n), entry.id == IDC_gbox0 ? ItemAt(n).caption : nullptr);
    }
  }
  for (const ControlEntry& entry : kPictures) Add(entry, 0, 0, nullptr);
  buttons[0].Attach(Item(IDC_cmdStartTest));
  buttons[1].Attach(Item(IDC_cmdExit));
  for (int n = 0; n < kItemCount; ++n) DescribeRow(n);
  DescribeMarker();
  RenderPanel();
}

void TfrmMain::CreateFonts() {
  for (HFONT& font : fonts) {
    if (font != nullptr) DeleteObject(font);
  }
  fonts[static_cast<int>(Font::Window)] = CreateDesignFont("Courier New", 8, false, false, dpi);
  fonts[static_cast<int>(Font::DriveList)] = CreateDesignFont("Courier New", 9, false, false, dpi);
  fonts[static_cast<int>(Font::Label)] = CreateDesignFont("Tahoma", 8, false, false, dpi);
  fonts[static_cast<int>(Font::Bold)] = CreateDesignFont("Tahoma", 8, true, false, dpi);
  fonts[static_cast<int>(Font::BoldUnderline)] = CreateDesignFont("Tahoma", 8, true, true, dpi);
}

void TfrmMain::AddHints() {
  hints =
      std::make_unique<BalloonHints>(instance, window, fonts[static_cast<int>(Font::Label)], dpi);
  const auto hint = [this](int id, const char* text) { hints->Set(Item(id), text); };
  hint(IDC_cboDrives, "Please select the drive you want to test");
  hint(IDC_chkSaveLog, "You can check this item to enable report log");
  hint(IDC_Image2, "ZELTA drive self-test, drawn and built by the ZELTA team");
  hint(IDC_cmdStartTest, "Click here to start self test");
  hint(IDC_cmdExit, kExitHint);
  for (int n = 0; n < kItemCount; ++n) hint(IDC_chkItem(n), ItemAt(n).hint);
  // Empty until an item fails: a control without a hint shows no balloon.
  for (int n = 0; n < kItemCount; ++n) hint(IDC_imgItemFail(n), "");
}

TfrmMain::Control& TfrmMain::Find(int id) {
  for (Control& control : controls) {
    if (GetDlgCtrlID(control.handle) == id) return control;
  }
  static Control none;
  return none;
}

int TfrmMain::CaptionWidth(HWND control, HFONT font) const {
  char caption[64] = {};
  GetWindowTextA(control, caption, sizeof caption);
  HDC dc = GetDC(control);
  const HGDIOBJ previous = SelectObject(dc, font);
  SIZE extent{};
  GetTextExtentPoint32A(dc, caption, static_cast<int>(std::strlen(caption)), &extent);
  SelectObject(dc, previous);
  ReleaseDC(control, dc);
  return extent.cx;
}

void TfrmMain::Place(Control& control) {
  const RECT& r = control.design;
  const int width = Scale(r.right - r.left);
  if (control.fitCaption) {
    // The box, its gap and the caption, measured with the font the system gave: a caption wider
    // than the design's box is set a little narrower rather than cut or run over its frame.
    HFONT font = fonts[static_cast<int>(control.font)];
    const int box = GetSystemMetrics(SM_CXMENUCHECK) + Scale(6);
    const int text = CaptionWidth(control.handle, font);
    if (control.narrowed != nullptr) DeleteObject(control.narrowed);
    control.narrowed = nullptr;
    if (text + box > width) {
      LOGFONTA face{};
      GetObjectA(font, sizeof face, &face);
      HDC dc = GetDC(control.handle);
      const HGDIOBJ previous = SelectObject(dc, font);
      TEXTMETRICA metrics{};
      GetTextMetricsA(dc, &metrics);
      SelectObject(dc, previous);
      ReleaseDC(control.handle, dc);
      face.lfWidth = std::max(1L, metrics.tmAveCharWidth * (width - box) / text);
      control.narrowed = CreateFontIndirectA(&face);
    }
    SendMessageA(control.handle, WM_SETFONT,
                 reinterpret_cast<WPARAM>(control.narrowed != nullptr ? control.narrowed : font),
                 FALSE);
  }
  // The window's own controls stand inside its frame.
  POINT origin{0, 0};
  if (skin != nullptr && GetParent(control.handle) == window) origin = skin->Origin();
  SetWindowPos(control.handle, nullptr, origin.x + Scale(r.left), origin.y + Scale(r.top), width,
               Scale(r.bottom - r.top), SWP_NOZORDER | SWP_NOACTIVATE);
}

void TfrmMain::PlaceAll() {
  for (Control& control : controls) {
    SendMessageA(control.handle, WM_SETFONT,
                 reinterpret_cast<WPARAM>(fonts[static_cast<int>(control.font)]), FALSE);
    Place(control);
  }
  if (hints != nullptr) hints->SetFont(fonts[static_cast<int>(Font::Label)], dpi);
  RenderPanel();
  InvalidateRect(window, nullptr, TRUE);
}

void TfrmMain::RenderPanel() {
  const Control& card = Find(IDC_Image3);
  const Control& logo = Find(IDC_Image2);
  panelBackdrop.Render(panel, [&](HDC dc, int width, int height) {
    HBRUSH fill = CreateSolidBrush(kPanelColour);
    const RECT all{0, 0, width, height};
    FillRect(dc, &all, fill);
    DeleteObject(fill);
    HBRUSH border = CreateSolidBrush(kPanelBorder);
    FrameRect(dc, &all, border);
    DeleteObject(border);
    for (const auto& [control, picture] :
         {std::pair{&card, Artwork::Picture::Card}, std::pair{&logo, Artwork::Picture::Logo}}) {
      const RECT& r = control->design;
      artwork.DrawPicture(dc, picture, Scale(r.left), Scale(r.top), Scale(r.right - r.left),
                          Scale(r.bottom - r.top));
    }
  });
  InvalidateRect(panel, nullptr, TRUE);
}

// ---- Drawing ------------------------------------------------------------------------------------

bool TfrmMain::OnDrawItem(const DRAWITEMSTRUCT& item, HBRUSH background) {
  const int id = static_cast<int>(item.CtlID);
  if (id == IDC_cmdStartTest || id == IDC_cmdExit) {
    const bool isDefault =
        id == IDC_cmdStartTest ? GetFocus() != Item(IDC_cmdExit) : GetFocus() == item.hwndItem;
    buttons[id == IDC_cmdStartTest ? 0 : 1].Draw(item, fonts[static_cast<int>(Font::Bold)],
                                                 isDefault);
    return true;
  }
  FillRect(item.hDC, &item.rcItem, background);
  if ((id >= IDC_gbox(0) && id < IDC_gbox(kItemCount)) ||
      (id >= IDC_resultBox(0) && id < IDC_resultBox(kItemCount))) {
    // The design's black frame around each half of a row, below where a caption would stand:
    // rows of 26 pixels one under the other.
    RECT frame = item.rcItem;
    frame.top += Scale(item_rows::kFrameTop);
    FrameRect(item.hDC, &frame, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    return true;
  }
  const int side =
      std::min(static_cast<int>(item.rcItem.right - item.rcItem.left), Scale(kGlyphSide));
  artwork.DrawGlyph(item.hDC, GlyphOf(item.hwndItem), item.rcItem.left, item.rcItem.top, side);
  if (item.CtlType == ODT_BUTTON && (item.itemState & ODS_FOCUS) != 0) {
    DrawFocusRect(item.hDC, &item.rcItem);
  }
  return true;
}

LRESULT TfrmMain::OnColour(HDC dc, HWND control) {
  const int id = GetDlgCtrlID(control);
  COLORREF colour = GetSysColor(COLOR_WINDOWTEXT);
  if (id >= IDC_chkItem(0) && id < IDC_chkItem(kItemCount)) {
    colour = itemColours[id - IDC_chkItem(0)];
  } else if (id == IDC_lblItem) {
    colour = RGB(0, 0, 255);
  } else if (id == IDC_lblItemHint) {
    colour = RGB(0, 128, 0);
  }
  SetTextColor(dc, colour);
  SetBkMode(dc, TRANSPARENT);
  return reinterpret_cast<LRESULT>(panelBackdrop.BrushFor(dc, control));
}

void TfrmMain::SetGlyph(HWND picture, int glyph) {
  if (glyph < 0) {
    RemovePropA(picture, kGlyphProperty);
  } else {
    SetPropA(picture, kGlyphProperty, reinterpret_cast<HANDLE>(static_cast<INT_PTR>(glyph + 1)));
  }
  InvalidateRect(picture, nullptr, FALSE);
}

// ---- Names for screen readers -------------------------------------------------------------------

void TfrmMain::DescribeRow(int itemIndex) {
  const std::string item = ItemAt(itemIndex).caption;
  const bool passed = GlyphOf(Item(IDC_imgItemPass(itemIndex))) == ImageListGlyphs::kGreenLamp;
  const bool failed = GlyphOf(Item(IDC_imgItemFail(itemIndex))) == ImageListGlyphs::kRedLamp;
  const std::string result = passed ? " passed" : failed ? " failed" : " has not run";
  SetWindowTextA(Item(IDC_imgItemPass(itemIndex)),
                 (item + " Pass lamp: " + (passed ? "lit, " : "unlit, ") + item + result).c_str());
  // The red lamp also says why, as its hint does.
  const std::string& reason = failReasons[static_cast<std::size_t>(itemIndex)];
  SetWindowTextA(Item(IDC_imgItemFail(itemIndex)),
                 (item + " Fail lamp: " + (failed ? "lit, " : "unlit, ") + item + result +
                  (failed && !reason.empty() ? ". " + reason : std::string()))
                     .c_str());
}

void TfrmMain::DescribeMarker() {
  std::string name = "Run marker: no item under test";
  const Control& marker = Find(IDC_imgRunFlag);
  if (GlyphOf(marker.handle) == ImageListGlyphs::kBlueDoubleArrow) {
    const int middle = (marker.design.top + marker.design.bottom) / 2;
    for (int n = 0; n < kItemCount; ++n) {
      const RECT& row = Find(IDC_gbox(n)).design;
      if (middle >= row.top && middle < row.bottom) {
        name = std::string("Run marker: testing ") + ItemAt(n).caption;
      }
    }
  }
  SetWindowTextA(marker.handle, name.c_str());
}

}  // namespace zelta::win32
