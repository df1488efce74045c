/*
 * Builds the main window and its controls and carries out, in Win32 calls, what the form logic
 * asks of it. Messages reach HandleMain and HandlePanel through the object pointer kept in each
 * window's user data; clicks and selections go on to logic, which works the window through the
 * view methods in the second half. The place of each control is kept in controls in unscaled
 * design units, so that Place can work out its pixels again after a move or a change of density.
 * Register must run before the constructor, and sizes, moves and commands are held back until
 * Startup sets started.
 */
#include "tfrm_main.h"

#include <algorithm>
#include <cstring>

#include "app/item_rows.h"
#include "control_ids.h"
#include "resource_ids.h"
#include "tfrm_splash.h"
#include "win32_message_pump.h"

namespace zelta::win32 {

namespace {

constexpr int kClientWidth = 490;
constexpr int kClientHeight = 280;
constexpr int kMinimumWidth = 200;
constexpr int kHintWidth = 220;
constexpr int kHintDelayMs = 350;
constexpr int kGlyphSide = 16;
// Glyphs of ImageList1 that the window shows.
constexpr int kRedLamp = 3;
constexpr int kGreenLamp = 4;
constexpr int kGreyLamp = 7;
constexpr int kOpenFolder = 13;
constexpr int kBlueDoubleArrow = 14;

constexpr COLORREF kWindowColour = RGB(0xCD, 0xD8, 0xEA);
constexpr COLORREF kPanelColour = RGB(0xEE, 0xF2, 0xF8);
constexpr COLORREF kPanelBorder = RGB(0x6F, 0x84, 0xAD);
constexpr COLORREF kNavy = RGB(0, 0, 128);

using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);

// The density of the window's screen: per monitor where the system tells it (Windows 10 on),
// else the system's.
int WindowDpi(HWND window) {
  // Looked up at run time and only once: a direct import would keep the program from starting on a
  // system whose user32.dll lacks the function.
  static const auto getDpiForWindow = reinterpret_cast<GetDpiForWindowFunction>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("user32.dll"), "GetDpiForWindow")));
  if (getDpiForWindow != nullptr && window != nullptr) {
    // The function gives 0 for a window that is not valid; the screen's own density is then used
    // instead.
    if (const UINT dpi = getDpiForWindow(window); dpi != 0) return static_cast<int>(dpi);
  }
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : 96;
}

// The property holds the glyph's index plus one. The red lamp, 3, is stored as 4, and a picture
// without the property reads as 0 and so gives -1, no glyph.
int GlyphOf(HWND picture) {
  return static_cast<int>(reinterpret_cast<INT_PTR>(GetPropA(picture, kGlyphProperty))) - 1;
}

}  // namespace

void TfrmMain::Register(HINSTANCE instance) {
  // Neither class has a background brush: both window procedures answer WM_ERASEBKGND themselves.
  WNDCLASSEXA windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = &TfrmMain::MainProc;
  windowClass.hInstance = instance;
  windowClass.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(IDI_ZELTA));
  windowClass.hIconSm = static_cast<HICON>(LoadImageA(instance, MAKEINTRESOURCEA(IDI_ZELTA),
                                                      IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                                      GetSystemMetrics(SM_CYSMICON), 0));
  windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
  windowClass.lpszClassName = kMainWindowClass;
  RegisterClassExA(&windowClass);

  WNDCLASSEXA panelClass{};
  panelClass.cbSize = sizeof panelClass;
  panelClass.lpfnWndProc = &TfrmMain::PanelProc;
  panelClass.hInstance = instance;
  panelClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
  panelClass.lpszClassName = kPanelWindowClass;
  RegisterClassExA(&panelClass);

  TfrmSplash::Register(instance);
}

TfrmMain::TfrmMain(HINSTANCE instance, Win32MessagePump& pump)
    : instance(instance), pump(pump), artwork(instance), logic(*this) {
  // The item captions stay navy until SetItemColour changes them.
  itemColours.fill(kNavy);
  // Must outlive the window: it erases the background and is handed to the controls as their own
  // brush.
  windowBrush = CreateSolidBrush(kWindowColour);
  // Created at the design size on the primary screen, centred; the density is known once it
  // exists, and the window is sized for it before it is first shown.
  window = CreateWindowExA(0, kMainWindowClass, "frmMain", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
                           CW_USEDEFAULT, CW_USEDEFAULT, kClientWidth, kClientHeight, nullptr,
                           nullptr, instance, this);
  dpi = WindowDpi(window);
  // Goes in as the wanted client area and comes back grown by the borders and the caption. Left
  // and top can turn negative, so the outer size is taken as a difference.
  RECT frame{0, 0, Scale(kClientWidth), Scale(kClientHeight)};
  AdjustWindowRectEx(&frame, WS_OVERLAPPEDWINDOW, FALSE, 0);
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoA(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &monitor);
  const RECT& area = monitor.rcWork;
  SetWindowPos(window, nullptr, area.left + (area.right - area.left - width) / 2,
               area.top + (area.bottom - area.top - height) / 2, width, height,
               SWP_NOZORDER | SWP_NOACTIVATE);
  // The order matters: the controls are given their fonts as they are created, and the hints are
  // tied to the handles of existing controls.
  CreateFonts();
  CreateControls();
  AddHints();
  pump.SetDialogWindow(window);
}

TfrmMain::~TfrmMain() {
  // The splash was built on the window and the artwork, so it goes first. Destroying the window
  // still runs WM_DESTROY and so calls logic, and the controls use the fonts and the brush until
  // then, so those are deleted last. If the user has already closed the window, WM_NCDESTROY has
  // cleared the handle and the call is skipped.
  splash.reset();
  if (window != nullptr) DestroyWindow(window);
  pump.SetDialogWindow(nullptr);
  for (HFONT font : fonts) {
    if (font != nullptr) DeleteObject(font);
  }
  DeleteObject(windowBrush);
}

bool TfrmMain::Startup(CommandObserver* trace) {
  // Set before logic runs, so that sizes, moves and commands raised during the startup itself
  // already reach it.
  started = true;
  return logic.Startup(trace);
}

void TfrmMain::Show(int showCommand) {
  ShowWindow(window, showCommand);
  // Paints at once, without waiting for the message loop to get to WM_PAINT.
  UpdateWindow(window);
  logic.FrameMayHaveChanged();
}

// ---- Controls -----------------------------------------------------------------------------------

void TfrmMain::CreateFonts() {
  // Runs again on each change of density. The controls then still hold the old handles, so
  // PlaceAll must follow to give them the new fonts.
  for (HFONT& font : fonts) {
    if (font != nullptr) DeleteObject(font);
  }
  fonts[static_cast<int>(Font::Window)] = CreateDesignFont("Courier New", 8, false, false, dpi);
  fonts[static_cast<int>(Font::DriveList)] = CreateDesignFont("Courier New", 9, false, false, dpi);
  fonts[static_cast<int>(Font::Label)] = CreateDesignFont("Tahoma", 8, false, false, dpi);
  fonts[static_cast<int>(Font::Bold)] = CreateDesignFont("Tahoma", 8, true, false, dpi);
  fonts[static_cast<int>(Font::BoldUnderline)] = CreateDesignFont("Tahoma", 8, true, true, dpi);
}

// Creates a child window at the scaled place and records its unscaled rectangle and font. A
// control made without Add would not be found by Find and would not follow a change of density.
HWND TfrmMain::Add(HWND parent, int id, const char* windowClass, DWORD style, const char* text,
                   int left, int top, int width, int height, Font font) {
  Control control;
  control.design = {left, top, left + width, top + height};
  control.font = font;
  control.handle = CreateWindowExA(
      0, windowClass, text, WS_CHILD | WS_VISIBLE | style, Scale(left), Scale(top), Scale(width),
      Scale(height), parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
  SendMessageA(control.handle, WM_SETFONT, reinterpret_cast<WPARAM>(fonts[static_cast<int>(font)]),
               FALSE);
  controls.push_back(control);
  return control.handle;
}

void TfrmMain::CreateControls() {
  // A drop-down list's height is that of its open list; the closed box takes its font's height.
  Add(window, IDC_cboDrives, WC_COMBOBOXA, CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, "", 4, 8,
      333, 200, Font::DriveList);
  Add(window, IDC_chkSaveLog, WC_BUTTONA, BS_AUTOCHECKBOX | WS_TABSTOP, " Save Log", 344, 10, 69,
      17, Font::Bold);
  // Up to the folder icon.
  WidenToFit(IDC_chkSaveLog, 75);
  Add(window, IDC_Image1, WC_STATICA, SS_OWNERDRAW | SS_NOTIFY, "", 420, 11, 16, 16, Font::Label);
  panel = Add(window, IDC_TePanel1, kPanelWindowClass, WS_CLIPSIBLINGS, "", 4, 36, 481, 241,
              Font::Label);
  // Lets Tab go into the panel's children; without it the dialog keys would treat the panel as a
  // single control.
  SetWindowLongPtrA(panel, GWL_EXSTYLE,
                    GetWindowLongPtrA(panel, GWL_EXSTYLE) | WS_EX_CONTROLPARENT);
  // Set only after creation, so the panel's creation messages, its first WM_SIZE among them, take
  // the default path in PanelProc. RenderPanel therefore isn't called before panel and the picture
  // controls exist.
  SetWindowLongPtrA(panel, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));

  // Within TePanel1. The labels and buttons first, so that they lie above the group boxes and the
  // pictures behind them, which never paint over a sibling.
  Add(panel, IDC_lblMsg, WC_STATICA, SS_LEFT | SS_NOPREFIX, "", 283, 32, 165, 45, Font::Label);
  Add(panel, IDC_lblItem, WC_STATICA, SS_CENTER | SS_NOPREFIX, "", 283, 96, 165, 17,
      Font::BoldUnderline);
  Add(panel, IDC_lblItemHint, WC_STATICA, SS_LEFT | SS_NOPREFIX, "", 283, 116, 165, 57, Font::Bold);
  Add(panel, IDC_imgRunFlag, WC_STATICA, SS_OWNERDRAW, "", 8, 24, 16, 16, Font::Label);
  Add(panel, IDC_cmdStartTest, WC_BUTTONA, BS_PUSHBUTTON | WS_TABSTOP, "Start", 269, 208, 93, 32,
      Font::Bold);
  Add(panel, IDC_cmdExit, WC_BUTTONA, BS_PUSHBUTTON | WS_TABSTOP, "Exit", 375, 208, 93, 32,
      Font::Bold);
  for (int n = 0; n < kItemCount; ++n) {
    const int rowTop = item_rows::RowTop(n);
    const int width = (n == 1 || n == 5) ? 81 : 85;
    // BS_CHECKBOX does not tick itself on a click. The click goes to logic, and the tick changes
    // only through SetItemTicked.
    Add(panel, IDC_chkItem(n), WC_BUTTONA, BS_CHECKBOX | WS_TABSTOP, ItemAt(n).caption,
        item_rows::kItemBox.left + 8, rowTop + 12, width, 17, Font::Bold);
    // Up to the Pass lamp.
    WidenToFit(IDC_chkItem(n), 96);
    const int lamps = item_rows::kResultBox.left;
    Add(panel, IDC_imgItemPass(n), WC_STATICA, SS_OWNERDRAW, "", lamps + 8, rowTop + 12, 16, 16,
        Font::Label);
    // Each row takes two label ids in turn: row 3 has its Pass label at +6 and its Fail label at
    // +7.
    Add(panel, IDC_TeAdvancedLabel1 + 2 * n, WC_STATICA, SS_LEFT, "Pass", lamps + 32, rowTop + 12,
        36, 14, Font::Bold);
    // SS_NOTIFY: the lamp takes the pointer, so that its hint (a failure's reason) shows.
    Add(panel, IDC_imgItemFail(n), WC_STATICA, SS_OWNERDRAW | SS_NOTIFY, "", lamps + 72,
        rowTop + 12, 16, 16, Font::Label);
    Add(panel, IDC_TeAdvancedLabel1 + 2 * n + 1, WC_STATICA, SS_LEFT, "Fail", lamps + 96,
        rowTop + 12, 32, 14, Font::Bold);
  }
  for (int n = 0; n < kItemCount; ++n) {
    const int rowTop = item_rows::RowTop(n);
    // Sent to the bottom one after the other, so the last one sent lies lowest. SWP_NOMOVE and
    // SWP_NOSIZE make the zeros count for nothing.
    SetWindowPos(Add(panel, IDC_gbox(n), WC_BUTTONA, BS_GROUPBOX | WS_CLIPSIBLINGS, "",
                     item_rows::kItemBox.left, rowTop, item_rows::kItemBox.width,
                     item_rows::kHeight, Font::Label),
                 HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    SetWindowPos(Add(panel, IDC_resultBox(n), WC_BUTTONA, BS_GROUPBOX | WS_CLIPSIBLINGS, "",
                     item_rows::kResultBox.left, rowTop, item_rows::kResultBox.width,
                     item_rows::kHeight, Font::Label),
                 HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
  // The logo and the card are part of the panel's backdrop; their controls carry the hint and
  // the places.
  SetWindowPos(Add(panel, IDC_Image2, WC_STATICA, SS_OWNERDRAW | SS_NOTIFY | WS_CLIPSIBLINGS, "",
                   30, 206, 169, 33, Font::Label),
               HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  SetWindowPos(Add(panel, IDC_Image3, WC_STATICA, SS_OWNERDRAW | WS_CLIPSIBLINGS, "", 267, 18, 209,
                   183, Font::Label),
               HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  // Has to come after IDC_Image2 and IDC_Image3 are added, since the pictures are drawn at the
  // places of these controls.
  RenderPanel();
}

void TfrmMain::AddHints() {
  hints = CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr,
                          WS_POPUP | TTS_NOPREFIX | TTS_BALLOON | TTS_ALWAYSTIP, CW_USEDEFAULT,
                          CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, window, nullptr, instance,
                          nullptr);
  // Setting a maximum width is what makes the tooltip break a long hint into lines.
  SendMessageA(hints, TTM_SETMAXTIPWIDTH, 0, Scale(kHintWidth));
  SendMessageA(hints, TTM_SETDELAYTIME, TTDT_INITIAL, kHintDelayMs);
  SendMessageA(hints, WM_SETFONT, reinterpret_cast<WPARAM>(fonts[static_cast<int>(Font::Label)]),
               FALSE);
  const auto hint = [this](int id, const char* text) {
    TOOLINFOA tool{};
    // The older structure size is accepted by the earlier common controls too, where the full size
    // would make TTM_ADDTOOLA fail.
    tool.cbSize = TTTOOLINFOA_V1_SIZE;
    // TTF_SUBCLASS lets the tooltip watch the control's mouse messages itself, so none have to be
    // relayed to it.
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    HWND control = Item(id);
    // The parent and the control's handle together identify the tool; SetIndicatorReason has to
    // give the same pair to change its text.
    tool.hwnd = GetParent(control);
    tool.uId = reinterpret_cast<UINT_PTR>(control);
    tool.lpszText = const_cast<char*>(text);
    SendMessageA(hints, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&tool));
  };
  hint(IDC_cboDrives, "Please select the drive you want to test");
  hint(IDC_chkSaveLog, "You can check this item to enable report log");
  hint(IDC_Image2, "ZELTA drive self-test, drawn and built by the ZELTA team");
  hint(IDC_cmdStartTest, "Click here to start self test");
  hint(IDC_cmdExit, "Click here to exit program");
  for (int n = 0; n < kItemCount; ++n) hint(IDC_chkItem(n), ItemAt(n).hint);
  // Empty until an item fails: a tool without text shows no balloon.
  for (int n = 0; n < kItemCount; ++n) hint(IDC_imgItemFail(n), "");
}

void TfrmMain::WidenToFit(int id, int maxWidth) {
  Control& control = Find(id);
  // In design units, and kept with the control, so that each later Place measures the caption
  // again with the font then in use. It must not be less than the design width, which is the lower
  // bound of the clamp in Place.
  control.maxWidth = maxWidth;
  Place(control);
}

// Searches by control id and returns a reference into controls, so changes to design last. An
// unknown id gives one shared dummy instead of failing, and anything written to it stays there for
// the next unknown id.
TfrmMain::Control& TfrmMain::Find(int id) {
  for (Control& control : controls) {
    if (GetDlgCtrlID(control.handle) == id) return control;
  }
  static Control none;
  return none;
}

// Turns the design rectangle into pixels. A control with a maxWidth is widened to its caption
// within limits: at 96 dpi, with a design width of 69 and a maximum of 75, a caption of 52 and a
// check mark of 15 need 52 + 15 + 6 = 73, which is used as it is; a need of 80 would be cut to 75,
// and one of 60 raised to 69.
void TfrmMain::Place(const Control& control) {
  const RECT& r = control.design;
  int width = Scale(r.right - r.left);
  if (control.maxWidth > 0) {
    // The box, its gap and the caption, measured with the font the system gave.
    char caption[64] = {};
    GetWindowTextA(control.handle, caption, sizeof caption);
    HDC dc = GetDC(control.handle);
    // A fresh DC has the system font selected, which would give the wrong width. The previous
    // object goes back before the DC is released.
    const HGDIOBJ previous = SelectObject(dc, fonts[static_cast<int>(control.font)]);
    SIZE extent{};
    GetTextExtentPoint32A(dc, caption, static_cast<int>(std::strlen(caption)), &extent);
    SelectObject(dc, previous);
    ReleaseDC(control.handle, dc);
    const int needed = extent.cx + GetSystemMetrics(SM_CXMENUCHECK) + Scale(6);
    width = std::clamp(needed, width, Scale(control.maxWidth));
  }
  SetWindowPos(control.handle, nullptr, Scale(r.left), Scale(r.top), width, Scale(r.bottom - r.top),
               SWP_NOZORDER | SWP_NOACTIVATE);
}

// Expects dpi and the fonts to be the new ones already. The font goes first, because a drop-down
// list takes its closed height from it.
void TfrmMain::PlaceAll() {
  for (const Control& control : controls) {
    SendMessageA(control.handle, WM_SETFONT,
                 reinterpret_cast<WPARAM>(fonts[static_cast<int>(control.font)]), FALSE);
    Place(control);
  }
  RenderPanel();
  InvalidateRect(window, nullptr, TRUE);
}

void TfrmMain::RenderPanel() {
  const Control& card = Find(IDC_Image3);
  const Control& logo = Find(IDC_Image2);
  // Each step paints over the one before: fill, border, then the card and the logo. The pictures
  // belong to the backdrop so that the labels lying on the card can take it as their background.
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
  // Asks for an erase as well, since WM_ERASEBKGND is where the new backdrop gets onto the panel.
  InvalidateRect(panel, nullptr, TRUE);
}

// ---- Messages -----------------------------------------------------------------------------------

LRESULT CALLBACK TfrmMain::MainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // The handle is stored here and not after CreateWindowExA returns, because further messages
  // arrive before that and their handlers use window.
  if (message == WM_NCCREATE) {
    auto* self = static_cast<TfrmMain*>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams);
    self->window = window;
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<TfrmMain*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  // A few messages, such as WM_GETMINMAXINFO, come before WM_NCCREATE, when there is no object to
  // pass them to yet.
  if (self == nullptr) return DefWindowProcA(window, message, wParam, lParam);
  return self->HandleMain(message, wParam, lParam);
}

LRESULT CALLBACK TfrmMain::PanelProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<TfrmMain*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  if (self == nullptr) return DefWindowProcA(window, message, wParam, lParam);
  return self->HandlePanel(message, wParam, lParam);
}

LRESULT TfrmMain::HandleMain(UINT message, WPARAM wParam, LPARAM lParam) {
  // WM_NCDESTROY clears window, but DefWindowProcA at the end still needs the handle for that same
  // message.
  const HWND self = window;
  switch (message) {
    case WM_ERASEBKGND: {
      RECT client;
      GetClientRect(window, &client);
      FillRect(reinterpret_cast<HDC>(wParam), &client, windowBrush);
      return 1;
    }
    // Comes from controls that lie directly on the window, such as Save Log; the panel's children
    // send theirs to HandlePanel.
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN: {
      HDC dc = reinterpret_cast<HDC>(wParam);
      SetBkMode(dc, TRANSPARENT);
      SetTextColor(dc, kNavy);
      return reinterpret_cast<LRESULT>(windowBrush);
    }
    case WM_DRAWITEM:
      if (OnDrawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam), windowBrush)) {
        return TRUE;
      }
      break;
    case WM_COMMAND:
      OnCommand(LOWORD(wParam), HIWORD(wParam));
      return 0;
    case WM_SIZE:
      // The constructor's own SetWindowPos also raises WM_SIZE and WM_MOVE, at a time when the
      // controls do not exist yet.
      if (started) logic.FormResize();
      return 0;
    case WM_MOVE:
      if (started) logic.FrameMayHaveChanged();
      return 0;
    case WM_GETMINMAXINFO:
      // Only the minimum width is replaced; the system has filled in the other limits before
      // sending the message.
      reinterpret_cast<MINMAXINFO*>(lParam)->ptMinTrackSize.x = Scale(kMinimumWidth);
      return 0;
    case 0x02E0: {  // WM_DPICHANGED: fonts, places and pictures for the new density
      // The density comes first, as the fonts and Scale depend on it. The window takes the
      // suggested rectangle last, so the WM_SIZE this raises reaches logic when fonts and controls
      // already match.
      dpi = HIWORD(wParam);
      CreateFonts();
      PlaceAll();
      const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
      SetWindowPos(window, nullptr, suggested->left, suggested->top,
                   suggested->right - suggested->left, suggested->bottom - suggested->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_CLOSE:
      // Once started, logic can refuse the close and the window stays. Before that it closes
      // without being asked.
      if (!started || logic.FormCloseQuery()) DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      // A parent gets WM_DESTROY before its children are destroyed, so logic can still read the
      // controls here.
      logic.FormDestroy();
      PostQuitMessage(0);
      return 0;
    case WM_NCDESTROY:
      // Messages after this one no longer find the object, and the null handle keeps the
      // destructor from destroying the window twice.
      SetWindowLongPtrA(window, GWLP_USERDATA, 0);
      window = nullptr;
      break;
    default:
      break;
  }
  return DefWindowProcA(self, message, wParam, lParam);
}

LRESULT TfrmMain::HandlePanel(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SIZE:
      // The backdrop is made for one size, so each resize draws it anew; PlaceTestPanel relies on
      // this and does not render itself.
      RenderPanel();
      return 0;
    case WM_ERASEBKGND:
      panelBackdrop.Paint(reinterpret_cast<HDC>(wParam));
      return 1;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
      return OnColour(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
    case WM_DRAWITEM: {
      const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (OnDrawItem(item, panelBackdrop.BrushFor(item.hDC, item.hwndItem))) return TRUE;
      break;
    }
    case WM_COMMAND:
      // Controls notify their direct parent, so those on the panel report here. Both windows hand
      // over to the same OnCommand.
      OnCommand(LOWORD(wParam), HIWORD(wParam));
      return 0;
    default:
      break;
  }
  return DefWindowProcA(panel, message, wParam, lParam);
}

LRESULT TfrmMain::OnColour(HDC dc, HWND control) {
  const int id = GetDlgCtrlID(control);
  COLORREF colour = GetSysColor(COLOR_WINDOWTEXT);
  // Relies on the item ids being consecutive: the distance from the first one is the index into
  // itemColours.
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

bool TfrmMain::OnDrawItem(const DRAWITEMSTRUCT& item, HBRUSH background) {
  // Other control types are left to the default handling.
  if (item.CtlType != ODT_STATIC) return false;
  FillRect(item.hDC, &item.rcItem, background);
  const int side =
      std::min(static_cast<int>(item.rcItem.right - item.rcItem.left), Scale(kGlyphSide));
  // IDC_Image2 and IDC_Image3 are never given a glyph, so the index is -1 for them; their picture
  // comes with the background.
  artwork.DrawGlyph(item.hDC, GlyphOf(item.hwndItem), item.rcItem.left, item.rcItem.top, side);
  return true;
}

// Takes commands from both windows and passes on just the notifications named here, so a combo box
// opening or losing focus does nothing. Save Log has no branch: it ticks itself, and its state is
// read through SaveLogTicked.
void TfrmMain::OnCommand(int id, int code) {
  if (!started) return;
  if (id == IDC_cboDrives) {
    if (code == CBN_SELCHANGE) logic.cboDrivesChange();
  } else if (id >= IDC_chkItem(0) && id < IDC_chkItem(kItemCount)) {
    if (code == BN_CLICKED) logic.chkItemClick(id - IDC_chkItem(0));
  } else if (id == IDC_cmdStartTest) {
    if (code == BN_CLICKED) logic.cmdStartTestClick();
  } else if (id == IDC_cmdExit) {
    if (code == BN_CLICKED) logic.cmdExitClick();
  } else if (id == IDC_Image1) {
    // Sent only because the picture was created with SS_NOTIFY.
    if (code == STN_CLICKED) logic.cmdSelectLogDirClick();
  }
}

void TfrmMain::SetGlyph(HWND picture, int glyph) {
  // A negative glyph clears the picture. Others are stored plus one, since glyph 0 would otherwise
  // look like a missing property to GlyphOf.
  if (glyph < 0) {
    RemovePropA(picture, kGlyphProperty);
  } else {
    SetPropA(picture, kGlyphProperty, reinterpret_cast<HANDLE>(static_cast<INT_PTR>(glyph + 1)));
  }
  // Changing a property repaints nothing by itself. No erase is asked for, as OnDrawItem fills the
  // background.
  InvalidateRect(picture, nullptr, FALSE);
}

COLORREF TfrmMain::ToColour(Colour colour) const {
  switch (colour) {
    case Colour::WindowText:
      return GetSysColor(COLOR_WINDOWTEXT);
    case Colour::Navy:
      return kNavy;
    case Colour::Blue:
      return RGB(0, 0, 255);
    case Colour::Gray:
      return RGB(128, 128, 128);
    case Colour::Maroon:
      return RGB(128, 0, 0);
  }
  return GetSysColor(COLOR_WINDOWTEXT);
}

// ---- WindowView: splash and window --------------------------------------------------------------

void TfrmMain::ShowSplash() {
  splash = std::make_unique<TfrmSplash>(instance, window, artwork, dpi);
  splash->Show();
}

void TfrmMain::SetSplashStatus(const std::string& text, Colour colour) {
  // A status that comes after CloseSplash, or before ShowSplash, is dropped.
  if (splash != nullptr) splash->SetStatus(text, ToColour(colour));
}

void TfrmMain::CloseSplash() {
  splash.reset();
}

void TfrmMain::SetTitle(const std::string& title) {
  SetWindowTextA(window, title.c_str());
}

void TfrmMain::EndStartup() {
  // The program ends once the box is gone: WinMain neither shows this window nor runs the loop.
}

void TfrmMain::CloseWindow() {
  // Asked from inside handlers; the close runs once they have returned.
  PostMessageA(window, WM_CLOSE, 0, 0);
}

// ---- WindowView: drive list and item rows -------------------------------------------------------

void TfrmMain::AddDriveLine(const std::string& line) {
  // The list is not sorted, so a line's index is its place in the order of the calls.
  // SelectDriveLine and SelectedDriveLine count on the same order.
  SendMessageA(Item(IDC_cboDrives), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
}

void TfrmMain::SelectDriveLine(int index) {
  SendMessageA(Item(IDC_cboDrives), CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

int TfrmMain::SelectedDriveLine() {
  // Gives CB_ERR, which is -1, when no line is selected.
  return static_cast<int>(SendMessageA(Item(IDC_cboDrives), CB_GETCURSEL, 0, 0));
}

void TfrmMain::SetItemEnabled(int itemIndex, bool enabled) {
  EnableWindow(Item(IDC_chkItem(itemIndex)), enabled ? TRUE : FALSE);
}

void TfrmMain::SetItemTicked(int itemIndex, bool ticked) {
  // BM_SETCHECK raises no BN_CLICKED.
  SendMessageA(Item(IDC_chkItem(itemIndex)), BM_SETCHECK, ticked ? BST_CHECKED : BST_UNCHECKED, 0);
}

bool TfrmMain::IsItemTicked(int itemIndex) {
  return SendMessageA(Item(IDC_chkItem(itemIndex)), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void TfrmMain::SetItemColour(int itemIndex, Colour colour) {
  // Kept because the checkbox asks for its colour through OnColour each time it paints; the call
  // below makes it ask again.
  itemColours[itemIndex] = ToColour(colour);
  InvalidateRect(Item(IDC_chkItem(itemIndex)), nullptr, TRUE);
}

void TfrmMain::SetIndicator(int itemIndex, Indicator indicator, Lamp lamp) {
  const int id =
      indicator == Indicator::Pass ? IDC_imgItemPass(itemIndex) : IDC_imgItemFail(itemIndex);
  // Anything that is neither green nor red shows as grey.
  SetGlyph(Item(id), lamp == Lamp::Green ? kGreenLamp : lamp == Lamp::Red ? kRedLamp : kGreyLamp);
}

void TfrmMain::SetIndicatorReason(int itemIndex, const std::string& reason) {
  HWND lamp = Item(IDC_imgItemFail(itemIndex));
  TOOLINFOA tool{};
  tool.cbSize = TTTOOLINFOA_V1_SIZE;
  tool.uFlags = TTF_IDISHWND;
  tool.hwnd = GetParent(lamp);
  tool.uId = reinterpret_cast<UINT_PTR>(lamp);
  tool.lpszText = const_cast<char*>(reason.c_str());
  // Finds the tool by the pair set in AddHints. An empty reason clears the balloon again, and the
  // accessible text below with it.
  SendMessageA(hints, TTM_UPDATETIPTEXTA, 0, reinterpret_cast<LPARAM>(&tool));
  // An owner-drawn lamp shows no text: its text is what screen readers say of it.
  const std::string described = reason.empty()
                                    ? std::string()
                                    : std::string(ItemAt(itemIndex).caption) + " failed: " + reason;
  SetWindowTextA(lamp, described.c_str());
}

// ---- WindowView: marker, labels, Start, status, panel, Save Log ---------------------------------

void TfrmMain::PlaceMarkerBeside(int itemIndex) {
  Control& marker = Find(IDC_imgRunFlag);
  const int top = item_rows::RunMarkerTop(itemIndex, marker.design.bottom - marker.design.top);
  // Moves the design rectangle itself, keeping its height and left edge, so the marker is still
  // beside its item after a change of density.
  OffsetRect(&marker.design, 0, top - marker.design.top);
  Place(marker);
}

void TfrmMain::SetMarkerShown(bool shown) {
  SetGlyph(Item(IDC_imgRunFlag), shown ? kBlueDoubleArrow : -1);
}

void TfrmMain::SetItemLabelsVisible(bool visible) {
  // SW_SHOWNA shows the label without activating it.
  ShowWindow(Item(IDC_lblItem), visible ? SW_SHOWNA : SW_HIDE);
  ShowWindow(Item(IDC_lblItemHint), visible ? SW_SHOWNA : SW_HIDE);
}

void TfrmMain::SetItemLabels(const std::string& caption, const std::string& hint) {
  SetWindowTextA(Item(IDC_lblItem), caption.c_str());
  SetWindowTextA(Item(IDC_lblItemHint), hint.c_str());
}

void TfrmMain::SetStartEnabled(bool enabled) {
  EnableWindow(Item(IDC_cmdStartTest), enabled ? TRUE : FALSE);
}

void TfrmMain::SetMessage(const std::string& text) {
  SetWindowTextA(Item(IDC_lblMsg), text.c_str());
}

void TfrmMain::SetTestPanelVisible(bool visible) {
  ShowWindow(panel, visible ? SW_SHOWNA : SW_HIDE);
}

void TfrmMain::SetSaveLogTicked(bool ticked) {
  SendMessageA(Item(IDC_chkSaveLog), BM_SETCHECK, ticked ? BST_CHECKED : BST_UNCHECKED, 0);
}

bool TfrmMain::SaveLogTicked() {
  return SendMessageA(Item(IDC_chkSaveLog), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void TfrmMain::ShowLogFolderIcon() {
  SetGlyph(Item(IDC_Image1), kOpenFolder);
}

// ---- WindowView: layout -------------------------------------------------------------------------

WindowView::Size TfrmMain::OuterSize() {
  RECT frame{};
  GetWindowRect(window, &frame);
  // Handed back in design units, so that logic can reckon in one unit whatever the density: 735
  // pixels at 144 dpi are 490.
  return {Unscale(frame.right - frame.left), Unscale(frame.bottom - frame.top)};
}

void TfrmMain::PlaceDriveList(int left, int top) {
  Control& list = Find(IDC_cboDrives);
  // Only the position changes. The design height stays that of the open list, which is why
  // DriveListHeight measures the window instead.
  OffsetRect(&list.design, left - list.design.left, top - list.design.top);
  Place(list);
}

int TfrmMain::DriveListHeight() {
  RECT closed{};
  GetWindowRect(Item(IDC_cboDrives), &closed);
  return Unscale(closed.bottom - closed.top);
}

void TfrmMain::PlaceTestPanel(int left, int top, int width, int height) {
  Control& box = Find(IDC_TePanel1);
  // A window made very small can leave a negative width or height, which is taken as 0.
  box.design = {left, top, left + std::max(width, 0), top + std::max(height, 0)};
  Place(box);
}

// ---- WindowView: boxes and the file chooser -----------------------------------------------------

void TfrmMain::ShowMessageBox(BoxKind kind, const std::string& text, Colour) {
  // The system's box draws its text in the system's colour.
  UINT icon = MB_ICONINFORMATION;
  const char* caption = "Information";
  if (kind == BoxKind::Error) {
    icon = MB_ICONERROR;
    caption = "Error";
  } else if (kind == BoxKind::Warning) {
    icon = MB_ICONWARNING;
    caption = "Warning";
  }
  // Runs its own message loop until the box is closed, so this window still gets messages, and its
  // handlers can run, before the call returns.
  MessageBoxA(window, text.c_str(), caption, MB_OK | icon);
}

bool TfrmMain::AskYesNo(const std::string& text) {
  // A box that could not be shown returns 0, which counts as No.
  return MessageBoxA(window, text.c_str(), "Confirm", MB_YESNO | MB_ICONQUESTION) == IDYES;
}

std::string TfrmMain::OpenFileName(const std::string& filter, const std::string& fileName) {
  // "description|pattern" becomes the dialog's pairs of zero-terminated texts.
  std::string filters = filter;
  // For example, "Logs|*.log" becomes "Logs", a zero and "*.log". The first zero pushed below ends
  // the last pattern and the second ends the list; without it the dialog would read on past the
  // text.
  std::replace(filters.begin(), filters.end(), '|', '\0');
  filters.push_back('\0');
  filters.push_back('\0');
  char name[MAX_PATH] = {};
  // A longer name is cut to 259 characters. The copy adds no terminator, but the array starts out
  // zeroed, so its last byte stays zero.
  fileName.copy(name, sizeof name - 1);
  OPENFILENAMEA dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = window;
  dialog.lpstrFilter = filters.c_str();
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = name;
  dialog.nMaxFile = sizeof name;
  // OFN_CREATEPROMPT lets the user name a file that does not exist yet, after a question; its
  // folder has to exist.
  dialog.Flags = OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_PATHMUSTEXIST | OFN_CREATEPROMPT;
  // Cancelling and a failure look alike to the caller: both give an empty string.
  if (!GetOpenFileNameA(&dialog)) return {};
  return name;
}

}  // namespace zelta::win32
