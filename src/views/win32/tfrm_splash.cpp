/*
 * Builds and paints the splash: a borderless window filled with a picture, with three static
 * labels on top. Register has to run before the constructor, since window creation fails for an
 * unregistered class. The constructor makes the fonts, the window and the labels but leaves the
 * window hidden until Show. SetStatus changes only the status label and the shared statusColour;
 * the colour reaches the screen later, when the label repaints and HandleMessage answers its
 * colour request.
 */
#include "tfrm_splash.h"

#include <string>

#include "control_ids.h"
#include "zelta_version.h"

namespace zelta::win32 {

namespace {

// Client size at 96 dpi. The popup has no frame, so the scaled values serve directly as the window
// size: at 144 dpi, 319 by 129 becomes 479 by 194.
constexpr int kClientWidth = 319;
constexpr int kClientHeight = 129;
constexpr char kCredits[] = "Drive self-test by the ZELTA team";

}  // namespace

void TfrmSplash::Register(HINSTANCE instance) {
  RegisterWindowClass(instance, kSplashWindowClass, LoadCursor(nullptr, IDC_WAIT));
}

TfrmSplash::TfrmSplash(HINSTANCE instance, HWND owner, const Artwork& artwork, int dpi)
    : artwork(artwork), dpi(dpi) {
  statusFont = CreateDesignFont("Tahoma", 7, true, false, dpi);
  boldFont = CreateDesignFont("Tahoma", 8, true, false, dpi);
  const int width = Scale(kClientWidth);
  const int height = Scale(kClientHeight);
  // Centred on the screen the main window will appear on.
  MONITORINFO monitor{};
  // GetMonitorInfoA fails unless the size is filled in first.
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoA(MonitorFromWindow(owner, MONITOR_DEFAULTTOPRIMARY), &monitor);
  const RECT& area = monitor.rcWork;
  // Adding area.left keeps this right on a monitor that doesn't start at 0: with a work area from
  // -1920 to 0 and a width of 319, left is -1920 + 800 = -1120.
  const int left = area.left + (area.right - area.left - width) / 2;
  const int top = area.top + (area.bottom - area.top - height) / 2;
  // Owned by the main window, so that no taskbar button comes with it.
  window = CreateWindowExA(WS_EX_TOPMOST, kSplashWindowClass, "frmSplash", WS_POPUP, left, top,
                           width, height, owner, nullptr, instance, this);

  HWND credits = CreateWindowExA(0, "STATIC", kCredits, WS_CHILD | WS_VISIBLE | SS_RIGHT,
                                 Scale(100), Scale(6), Scale(212), Scale(14), window,
                                 reinterpret_cast<HMENU>(IDC_lblCredits), instance, nullptr);
  HWND version =
      CreateWindowExA(0, "STATIC", (std::string("v") + kVersionText).c_str(), WS_CHILD | WS_VISIBLE,
                      Scale(232), Scale(60), Scale(60), Scale(14), window,
                      reinterpret_cast<HMENU>(IDC_lblVersion), instance, nullptr);
  // SS_NOPREFIX shows an ampersand in the text as it is, which also matches the width SetStatus
  // measures.
  lblCurStatus = CreateWindowExA(0, "STATIC", "Launching ...", WS_CHILD | WS_VISIBLE | SS_NOPREFIX,
                                 Scale(16), Scale(88), Scale(100), Scale(12), window,
                                 reinterpret_cast<HMENU>(IDC_lblCurStatus), instance, nullptr);
  for (HWND label : {credits, version}) {
    SendMessageA(label, WM_SETFONT, reinterpret_cast<WPARAM>(boldFont), FALSE);
  }
  SendMessageA(lblCurStatus, WM_SETFONT, reinterpret_cast<WPARAM>(statusFont), FALSE);
  SetStatus("Launching ...", statusColour);
}

TfrmSplash::~TfrmSplash() {
  // The window goes first, taking its labels with it, because they use the fonts until then and a
  // static control doesn't delete its font.
  if (window != nullptr) DestroyWindow(window);
  DeleteObject(statusFont);
  DeleteObject(boldFont);
}

void TfrmSplash::Show() {
  // Shown active, as a form is: under X, Wine leaves a popup that is shown inactive to nobody
  // (override-redirect), above every window the window manager stacks, the refusal box above it
  // included.
  ShowWindow(window, SW_SHOW);
  UpdateWindow(window);
}

void TfrmSplash::SetStatus(const std::string& text, COLORREF colour) {
  statusColour = colour;
  HDC dc = GetDC(lblCurStatus);
  // A fresh DC holds the system font, so the label's own font is selected for measuring and put
  // back before release.
  const HGDIOBJ previous = SelectObject(dc, statusFont);
  SIZE extent{};
  GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &extent);
  SelectObject(dc, previous);
  ReleaseDC(lblCurStatus, dc);
  SetWindowTextA(lblCurStatus, text.c_str());
  SetWindowPos(lblCurStatus, nullptr, 0, 0, extent.cx + 2, extent.cy,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  InvalidateRect(lblCurStatus, nullptr, TRUE);
}

LRESULT TfrmSplash::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  const HWND self = window;
  switch (message) {
    case WM_SIZE:
      backdrop.Render(window, [this](HDC dc, int width, int height) {
        artwork.DrawPicture(dc, Artwork::Picture::Splash, 0, 0, width, height);
      });
      return 0;
    case WM_ERASEBKGND:
      backdrop.Paint(reinterpret_cast<HDC>(wParam));
      return 1;
    case WM_CTLCOLORSTATIC: {
      HDC dc = reinterpret_cast<HDC>(wParam);
      HWND child = reinterpret_cast<HWND>(lParam);
      const int id = GetDlgCtrlID(child);
      SetBkMode(dc, TRANSPARENT);
      // Runs at each label repaint, so the status label picks up whatever colour SetStatus stored
      // last.
      SetTextColor(dc, id == IDC_lblCredits   ? RGB(255, 255, 255)
                       : id == IDC_lblVersion ? RGB(0, 128, 0)
                                              : statusColour);
      return reinterpret_cast<LRESULT>(backdrop.BrushFor(dc, child));
    }
    default:
      break;
  }
  return DefWindowProcA(self, message, wParam, lParam);
}

}  // namespace zelta::win32
