#include "tfrm_main.h"

#include <uxtheme.h>

#include "control_ids.h"
#include "resource_ids.h"
#include "te_msg.h"
#include "tfrm_splash.h"
#include "win32_message_pump.h"

namespace zelta::win32 {

namespace {

// A box the window owns is answered as its close button would (OK, or No for a question).
BOOL CALLBACK CloseOwnedBox(HWND box, LPARAM owner) {
  if (GetWindow(box, GW_OWNER) == reinterpret_cast<HWND>(owner)) PostMessageA(box, WM_CLOSE, 0, 0);
  return TRUE;
}

constexpr int kClientWidth = 490;
constexpr int kClientHeight = 280;
constexpr int kMinimumWidth = 200;
constexpr DWORD kMainStyle =
    WS_POPUP | WS_THICKFRAME | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_CLIPCHILDREN;

constexpr COLORREF kWindowColour = RGB(0xCD, 0xD8, 0xEA);
constexpr COLORREF kNavy = RGB(0, 0, 128);

using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);

// The density of the window's screen: per monitor where the system tells it (Windows 10 on),
// else the system's.
int WindowDpi(HWND window) {
  static const auto getDpiForWindow = reinterpret_cast<GetDpiForWindowFunction>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("user32.dll"), "GetDpiForWindow")));
  if (getDpiForWindow != nullptr && window != nullptr) {
    if (const UINT dpi = getDpiForWindow(window); dpi != 0) return static_cast<int>(dpi);
  }
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : 96;
}

}  // namespace

LRESULT TePanel::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return form.HandlePanel(message, wParam, lParam);
}

void TfrmMain::Register(HINSTANCE instance) {
  RegisterWindowClass(instance, kMainWindowClass, LoadCursor(nullptr, IDC_ARROW),
                      LoadIconA(instance, MAKEINTRESOURCEA(IDI_ZELTA)),
                      static_cast<HICON>(LoadImageA(instance, MAKEINTRESOURCEA(IDI_ZELTA),
                                                    IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                                    GetSystemMetrics(SM_CYSMICON), 0)));
  TePanel::RegisterWindowClass(instance, kPanelWindowClass, LoadCursor(nullptr, IDC_ARROW));
  TfrmSplash::Register(instance);
  TeMsg::Register(instance);
  BalloonHints::Register(instance);
}

TfrmMain::TfrmMain(HINSTANCE instance, Win32MessagePump& pump)
    : instance(instance), pump(pump), artwork(instance), logic(*this) {
  itemColours.fill(kNavy);
  windowBrush = CreateSolidBrush(kWindowColour);
  // Created on the primary screen; the density is known once it exists, and the window is sized
  // and centred for it before it is first shown.
  CreateWindowExA(WS_EX_APPWINDOW | WS_EX_CONTROLPARENT, kMainWindowClass, "frmMain", kMainStyle,
                  CW_USEDEFAULT, CW_USEDEFAULT, kClientWidth, kClientHeight, nullptr, nullptr,
                  instance, this);
  dpi = WindowDpi(window);
  skin = std::make_unique<SeSkinForm>(window,
                                      SeSkinForm::kSystemMenu | SeSkinForm::kRollUp |
                                          SeSkinForm::kTray | SeSkinForm::kMinimise |
                                          SeSkinForm::kMaximise | SeSkinForm::kClose,
                                      true);
  skin->SetDpi(dpi);
  const SIZE outer = DesignOuterSize();
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoA(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &monitor);
  const RECT& area = monitor.rcWork;
  // The frame is the skin's from here on: the system's is dropped.
  SetWindowPos(window, nullptr, area.left + (area.right - area.left - outer.cx) / 2,
               area.top + (area.bottom - area.top - outer.cy) / 2, outer.cx, outer.cy,
               SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  CreateFonts();
  CreateControls();
  // The design's navy captions: themed check boxes draw their text in the theme's colour.
  for (int id : {static_cast<int>(IDC_chkSaveLog), IDC_chkItem(0), IDC_chkItem(1), IDC_chkItem(2),
                 IDC_chkItem(3), IDC_chkItem(4), IDC_chkItem(5), IDC_chkItem(6)}) {
    SetWindowTheme(Item(id), L"", L"");
  }
  skin->CreateButtons(instance);
  AddHints();
  pump.SetDialogWindow(window);
}

TfrmMain::~TfrmMain() {
  splash.reset();
  if (window != nullptr) DestroyWindow(window);
  pump.SetDialogWindow(nullptr);
  for (HFONT font : fonts) {
    if (font != nullptr) DeleteObject(font);
  }
  for (const Control& control : controls) {
    if (control.narrowed != nullptr) DeleteObject(control.narrowed);
  }
  DeleteObject(windowBrush);
}

SIZE TfrmMain::DesignOuterSize() const {
  return skin->OuterSize(Scale(kClientWidth), Scale(kClientHeight));
}

bool TfrmMain::Startup(CommandObserver* trace) {
  started = true;
  if (!logic.Startup(trace)) return false;
  // The window menu's entry above the system's own, and the watch over the drives.
  HMENU menu = GetSystemMenu(window, FALSE);
  InsertMenuA(menu, 0, MF_BYPOSITION | MF_STRING, kRereadDrivesCommand, kRereadDrivesCaption);
  InsertMenuA(menu, 1, MF_BYPOSITION | MF_STRING, kSaveReportCommand, kSaveReportCaption);
  InsertMenuA(menu, 2, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr);
  SetTimer(window, kDriveWatchTimer, kDriveWatchMs, nullptr);
  return true;
}

void TfrmMain::Show(int showCommand) {
  skin->Show(showCommand);
  UpdateWindow(window);
  logic.FrameMayHaveChanged();
}

// ---- Messages -----------------------------------------------------------------------------------

LRESULT TfrmMain::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  const HWND self = window;
  LRESULT result = 0;
  if (skin != nullptr && skin->Handle(message, wParam, lParam, result)) return result;
  switch (message) {
    case WM_ERASEBKGND: {
      RECT client;
      GetClientRect(window, &client);
      FillRect(reinterpret_cast<HDC>(wParam), &client, windowBrush);
      return 1;
    }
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
    case DM_GETDEFID:
      // Start is the default button; Exit while it has the focus.
      return MAKELRESULT(GetFocus() == Item(IDC_cmdExit) ? IDC_cmdExit : IDC_cmdStartTest,
                         DC_HASDEFID);
    case WM_SIZE:
      if (started) logic.FormResize();
      return 0;
    case WM_MOVE:
      if (started) logic.FrameMayHaveChanged();
      return 0;
    case WM_GETMINMAXINFO:
      reinterpret_cast<MINMAXINFO*>(lParam)->ptMinTrackSize.x = Scale(kMinimumWidth);
      return 0;
    case 0x02E0: {  // WM_DPICHANGED: fonts, places and pictures for the new density
      dpi = HIWORD(wParam);
      skin->SetDpi(dpi);
      CreateFonts();
      PlaceAll();
      const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
      SetWindowPos(window, nullptr, suggested->left, suggested->top,
                   suggested->right - suggested->left, suggested->bottom - suggested->top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
      return 0;
    }
    case WM_SYSCOMMAND:
      if ((wParam & 0xFFF0) == kRereadDrivesCommand) {
        logic.mnuRereadDrivesClick();
        return 0;
      }
      if ((wParam & 0xFFF0) == kSaveReportCommand) {
        logic.mnuSaveReportClick();
        return 0;
      }
      break;
    case WM_TIMER:
      if (wParam == kDriveWatchTimer && started) logic.DrivesMayHaveChanged();
      return 0;
    case WM_QUERYENDSESSION:
      // The session is ending: a run under way stops after its command, is kept, and the window
      // closes after it; the system is asked to wait for that. A box of the run is answered, as
      // nobody may be there to answer it.
      if (!started || !logic.Running()) return TRUE;
      logic.EndRequested();
      EnumThreadWindows(GetCurrentThreadId(), &CloseOwnedBox, reinterpret_cast<LPARAM>(window));
      return FALSE;
    case WM_ENDSESSION:
      // Ending anyway: whatever the run can still stop and keep.
      if (wParam != FALSE && started) logic.EndRequested();
      return 0;
    case WM_CLOSE:
      // Closing fades the window out; a run in progress ends first (the logic closes then).
      if (skin->FadingOut()) return 0;
      if (!started || logic.FormCloseQuery()) {
        if (!skin->FadeOut([this] { DestroyWindow(window); })) DestroyWindow(window);
      }
      return 0;
    case WM_DESTROY:
      logic.FormDestroy();
      PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  return DefWindowProcA(self, message, wParam, lParam);
}

LRESULT TfrmMain::HandlePanel(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SIZE:
      if (panel != nullptr) RenderPanel();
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
      OnCommand(LOWORD(wParam), HIWORD(wParam));
      return 0;
    default:
      break;
  }
  return DefWindowProcA(panelWindow.Handle(), message, wParam, lParam);
}

void TfrmMain::OnCommand(int id, int code) {
  if (!started) return;
  // Enter reaches the default button's ID even while the button is disabled.
  if (id == IDC_cmdStartTest || id == IDC_cmdExit) {
    if (code == BN_CLICKED && IsWindowEnabled(Item(id))) {
      id == IDC_cmdStartTest ? logic.cmdStartTestClick() : logic.cmdExitClick();
    }
  } else if (id == IDC_cboDrives) {
    if (code == CBN_SELCHANGE) logic.cboDrivesChange();
  } else if (id >= IDC_chkItem(0) && id < IDC_chkItem(kItemCount)) {
    if (code == BN_CLICKED) logic.chkItemClick(id - IDC_chkItem(0));
  } else if (id == IDC_Image1) {
    if (code == BN_CLICKED) logic.cmdSelectLogDirClick();
  }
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

}  // namespace zelta::win32
