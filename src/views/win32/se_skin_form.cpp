/*
 * Stands in for the system's window frame: it turns the whole window into client area and answers
 * the frame's messages for the host. Messages reach Handle first; it answers them, passes them on
 * to HitTest, OnCommand, OnSysCommand, Paint, DrawButton or OnTimer, or returns false so that the
 * host carries on with them. Button presses and window-menu choices largely come together again as
 * WM_SYSCOMMAND, so a command behaves alike from either. The flags rolledUp, rolling, active and
 * inTray are shared by these paths and decide which answer applies. The constructor only prepares
 * the menu and the font; CreateButtons has to follow before a caption button can be seen.
 */
#include "se_skin_form.h"

#include <windowsx.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "backdrop.h"
#include "control_ids.h"

namespace zelta::win32 {

namespace {

// How far along the border a corner grip reaches.
constexpr int kCornerGrip = 12;

// Explorer announces a new taskbar (after it restarted): icons are added again.
UINT TaskbarCreatedMessage() {
  // The number is chosen by the system at run time and is the same for each program that registers
  // this string. Registering once is enough, hence the static; 0 means that it failed.
  static const UINT message = RegisterWindowMessageA("TaskbarCreated");
  return message;
}

}  // namespace

// The host window must exist already, because its system menu is changed here. The button windows
// come later, from CreateButtons, so until then each handle is null and the other methods have to
// skip it.
SeSkinForm::SeSkinForm(HWND host, int buttons, bool resizable)
    : host(host), buttons(buttons), resizable(resizable) {
  // In their order on the caption, left to right.
  const CaptionButton all[] = {
      {kSystemMenu, IDC_btnSystemMenu, "Window menu"},  {kRollUp, IDC_btnRollUp, "Roll up"},
      {kTray, IDC_btnTray, "To the notification area"}, {kMinimise, IDC_btnMinimise, "Minimise"},
      {kMaximise, IDC_btnMaximise, "Maximise"},         {kClose, IDC_btnClose, "Close"},
  };
  // Keeps the order of the table, which PlaceButtons relies on when it lays the buttons out from
  // the right.
  for (const CaptionButton& button : all) {
    if ((buttons & button.button) != 0) captionButtons.push_back(button);
  }
  // FALSE asks for the window's own copy of the system menu, so the changes below touch no other
  // window.
  HMENU menu = GetSystemMenu(host, FALSE);
  if (menu != nullptr) {
    if (resizable) {
      // Each insertion goes directly before Close, so the entries end up in the order they are
      // inserted: roll, notification area, separator, Close.
      InsertMenuA(menu, SC_CLOSE, MF_BYCOMMAND | MF_STRING, kRollCommand, "R&oll up / down");
      if ((buttons & kTray) != 0) {
        InsertMenuA(menu, SC_CLOSE, MF_BYCOMMAND | MF_STRING, kTrayCommand,
                    "To the &notification area");
      }
      InsertMenuA(menu, SC_CLOSE, MF_BYCOMMAND | MF_SEPARATOR, 0, nullptr);
    } else {
      // A window of fixed size loses the entries it cannot obey; Move and Close stay.
      for (UINT command : {SC_RESTORE, SC_SIZE, SC_MINIMIZE, SC_MAXIMIZE}) {
        DeleteMenu(menu, command, MF_BYCOMMAND);
      }
    }
  }
  // Creates the first title font, so that titleFont is set before the first paint. No button has a
  // handle yet, so the placing inside does nothing.
  SetDpi(96);
}

// WM_DESTROY clears inTray after taking the icon away, so the icon is removed here only if that
// message did not pass through Handle.
SeSkinForm::~SeSkinForm() {
  if (inTray) RemoveTrayIcon();
  if (titleFont != nullptr) DeleteObject(titleFont);
}

// The buttons are created at 0, 0 and moved by PlaceButtons at the end. BS_OWNERDRAW makes them
// send WM_DRAWITEM to the host, and the ID passed in the menu argument comes back in WM_COMMAND;
// Handle answers both.
void SeSkinForm::CreateButtons(HINSTANCE instance) {
  for (CaptionButton& button : captionButtons) {
    button.handle = CreateWindowExA(
        0, WC_BUTTONA, button.name, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW, 0, 0,
        Scale(kButtonWidth), Scale(kButtonHeight), host,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(button.id)), instance, nullptr);
  }
  UpdateButtonNames();
  PlaceButtons();
}

// dpi has to change first, since the font and every Scale call depend on it. MulDiv rounds to the
// nearest: at 144 dpi a button 17 wide becomes 26 pixels (25.5 rounded up).
void SeSkinForm::SetDpi(int newDpi) {
  dpi = newDpi;
  if (titleFont != nullptr) DeleteObject(titleFont);
  titleFont = CreateDesignFont("Tahoma", 8, true, false, dpi);
  PlaceButtons();
}

POINT SeSkinForm::Origin() const {
  if (!active) return {0, 0};
  return {Scale(kBorderLeft), Scale(kBorderTop)};
}

// The inverse view of Origin: adds the border on both sides, or nothing while the skin is off, so
// the two must agree on active.
SIZE SeSkinForm::OuterSize(int clientWidth, int clientHeight) const {
  if (!active) return {clientWidth, clientHeight};
  return {clientWidth + Scale(kBorderLeft + kBorderRight),
          clientHeight + Scale(kBorderTop + kBorderBottom)};
}

// The buttons are hidden and shown with the frame, without taking the activation. The whole window
// is erased because the area of the border changes hands between skin and host.
void SeSkinForm::SetActive(bool on) {
  active = on;
  for (const CaptionButton& button : captionButtons) {
    if (button.handle != nullptr) ShowWindow(button.handle, on ? SW_SHOWNA : SW_HIDE);
  }
  InvalidateRect(host, nullptr, TRUE);
}

SeSkinForm::CaptionButton* SeSkinForm::Find(Button button) {
  for (CaptionButton& caption : captionButtons) {
    if (caption.button == button) return &caption;
  }
  return nullptr;
}

// Walks the buttons from the last to the first, moving the right edge leftwards. At 96 dpi the
// last one starts 2 + 17 pixels left of the right border, and each further one 17 + 2 pixels
// before it. The window-menu button stands apart at the left and does not use up room on the
// right.
void SeSkinForm::PlaceButtons() {
  RECT all{};
  GetClientRect(host, &all);
  const int top = Scale(kCaptionTop) + (Scale(kCaptionHeight) - Scale(kButtonHeight)) / 2;
  int right = all.right - Scale(kBorderRight) - Scale(2);
  for (auto it = captionButtons.rbegin(); it != captionButtons.rend(); ++it) {
    if (it->handle == nullptr) continue;
    int left = 0;
    if (it->button == kSystemMenu) {
      left = Scale(kBorderLeft) + Scale(3);
    } else {
      left = right - Scale(kButtonWidth);
      right = left - Scale(2);
    }
    SetWindowPos(it->handle, nullptr, left, top, Scale(kButtonWidth), Scale(kButtonHeight),
                 SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

// The names say what a press does now; they are what a screen reader reads.
void SeSkinForm::UpdateButtonNames() {
  // Find returns null for a button this window was not given, and a handle is null before
  // CreateButtons; both are passed over.
  if (CaptionButton* roll = Find(kRollUp); roll != nullptr && roll->handle != nullptr) {
    SetWindowTextA(roll->handle, rolledUp ? "Roll down" : "Roll up");
    InvalidateRect(roll->handle, nullptr, FALSE);
  }
  if (CaptionButton* max = Find(kMaximise); max != nullptr && max->handle != nullptr) {
    SetWindowTextA(max->handle, IsZoomed(host) ? "Restore" : "Maximise");
    InvalidateRect(max->handle, nullptr, FALSE);
  }
}

// ---- Hit-testing, commands ----------------------------------------------------------------------

LRESULT SeSkinForm::HitTest(POINT screen) const {
  // Window coordinates serve as client coordinates here, because WM_NCCALCSIZE leaves no frame
  // around the client area.
  RECT window{};
  GetWindowRect(host, &window);
  const int x = screen.x - window.left;
  const int y = screen.y - window.top;
  const int w = window.right - window.left;
  const int h = window.bottom - window.top;
  // Resizing edges exist only where a resize makes sense: not while rolled up or maximised. There
  // the tests below see only caption and client.
  if (resizable && !rolledUp && !IsZoomed(host)) {
    const bool left = x < Scale(kBorderLeft);
    const bool right = x >= w - Scale(kBorderRight);
    const bool top = y < Scale(kCaptionTop);
    const bool bottom = y >= h - Scale(kBorderBottom);
    const bool nearTop = y < Scale(kCornerGrip);
    const bool nearBottom = y >= h - Scale(kCornerGrip);
    const bool nearLeft = x < Scale(kCornerGrip);
    const bool nearRight = x >= w - Scale(kCornerGrip);
    // Corners are tested before edges, as a corner point also lies on an edge. At 96 dpi a point
    // in the left border 10 pixels below the top is within the 12 of the corner grip, so it gives
    // HTTOPLEFT and not HTLEFT.
    if ((left && nearTop) || (top && nearLeft)) return HTTOPLEFT;
    if ((right && nearTop) || (top && nearRight)) return HTTOPRIGHT;
    if ((left && nearBottom) || (bottom && nearLeft)) return HTBOTTOMLEFT;
    if ((right && nearBottom) || (bottom && nearRight)) return HTBOTTOMRIGHT;
    if (left) return HTLEFT;
    if (right) return HTRIGHT;
    if (top) return HTTOP;
    if (bottom) return HTBOTTOM;
  }
  // HTCAPTION lets the system move the window and handle a double-click there. Rolled up, the
  // strip of bottom border still showing drags the window too.
  if (y < Scale(kBorderTop)) return HTCAPTION;
  if (rolledUp) return HTCAPTION;
  return HTCLIENT;
}

// Returns true only for the skin's own buttons, so the IDs of the host's controls go on to the
// host.
bool SeSkinForm::OnCommand(int id) {
  for (const CaptionButton& button : captionButtons) {
    if (button.id != id) continue;
    switch (button.button) {
      case kSystemMenu: {
        RECT r{};
        GetWindowRect(button.handle, &r);
        ShowSystemMenu({r.left, r.bottom});
        break;
      }
      case kRollUp:
        rolledUp ? RollDown() : RollUp();
        break;
      case kTray:
        SendToNotificationArea();
        break;
      case kMinimise:
        // Posted as a system command, so it takes the same way through Handle as the window menu's
        // entry, and runs after the button's own message is done.
        PostMessageA(host, WM_SYSCOMMAND, SC_MINIMIZE, 0);
        break;
      case kMaximise:
        ToggleMaximise();
        break;
      case kClose:
        PostMessageA(host, WM_SYSCOMMAND, SC_CLOSE, 0);
        break;
    }
    return true;
  }
  return false;
}

bool SeSkinForm::OnSysCommand(UINT command, LPARAM lParam) {
  // The system uses the low four bits of the command itself, so they are masked off: 0x0012 is
  // still kRollCommand, 0x0010. This is why the skin's commands are multiples of 16.
  switch (command & 0xFFF0) {
    case kRollCommand:
      rolledUp ? RollDown() : RollUp();
      return true;
    case kTrayCommand:
      SendToNotificationArea();
      return true;
    case SC_KEYMENU:
      // Alt+- (a window manager keeps Alt+Space for its own menu) and Alt+Space: the window
      // menu under the caption, as the system places its own.
      if (lParam == '-' || lParam == ' ') {
        RECT r{};
        GetWindowRect(host, &r);
        ShowSystemMenu({r.left + Scale(kBorderLeft), r.top + Scale(kBorderTop)});
        return true;
      }
      return false;
    case SC_MAXIMIZE:
    case SC_RESTORE:
      // Unrolls at once, with the effects off for the moment, so that the full height is back
      // before the system maximises or restores the window.
      if (rolledUp) {
        const bool wasEffects = effects;
        effects = false;
        RollDown();
        effects = wasEffects;
        // For a window that was merely rolled up, unrolling was the whole restore. Otherwise the
        // system still has its part to do and gets the command.
        if ((command & 0xFFF0) == SC_RESTORE && !IsZoomed(host) && !IsIconic(host)) return true;
      }
      return false;
    default:
      return false;
  }
}

void SeSkinForm::ShowSystemMenu(POINT at) {
  HMENU menu = GetSystemMenu(host, FALSE);
  if (menu == nullptr) return;
  const bool zoomed = IsZoomed(host) != FALSE;
  const bool iconic = IsIconic(host) != FALSE;
  const auto enable = [menu](UINT command, bool on) {
    EnableMenuItem(menu, command, MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED));
  };
  // Restore is also offered while rolled up, since OnSysCommand answers it by unrolling.
  enable(SC_RESTORE, zoomed || iconic || rolledUp);
  enable(SC_MOVE, !zoomed && !iconic);
  enable(SC_SIZE, resizable && !zoomed && !iconic && !rolledUp);
  enable(SC_MINIMIZE, (buttons & kMinimise) != 0 && !iconic);
  enable(SC_MAXIMIZE, (buttons & kMaximise) != 0 && !zoomed);
  SetMenuDefaultItem(menu, SC_CLOSE, FALSE);
  // The menu's owner has to be in the foreground, or the menu would not close on a click outside
  // it.
  SetForegroundWindow(host);
  // TPM_RETURNCMD hands the choice back instead of sending it; 0 means the menu was dismissed. The
  // choice is then posted, so the skin's own commands reach OnSysCommand and the rest go on to the
  // system.
  const UINT command = static_cast<UINT>(TrackPopupMenu(
      menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, at.x, at.y, 0, host, nullptr));
  if (command != 0) PostMessageA(host, WM_SYSCOMMAND, command, 0);
}

// ---- Messages -----------------------------------------------------------------------------------

bool SeSkinForm::Handle(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  // A number known only at run time cannot be a case label, so it is compared before the switch.
  // Without the test for 0 a failed registration would match WM_NULL.
  if (message == TaskbarCreatedMessage() && TaskbarCreatedMessage() != 0) {
    if (inTray) AddTrayIcon();
    result = 0;
    return true;
  }
  switch (message) {
    case WM_NCCALCSIZE:
      // No frame of the system's: the whole window is the client area, the skin draws the rest.
      if (wParam != FALSE) {
        result = 0;
        return true;
      }
      return false;
    case WM_NCHITTEST:
      // With the skin off the host or the system decides what lies under the pointer.
      if (!active) return false;
      // The macros keep the sign: on a screen left of the main one x can be -10, which LOWORD
      // would turn into 65526.
      result = HitTest({GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      return true;
    case WM_NCRBUTTONUP:
      if (active && wParam == HTCAPTION) {
        ShowSystemMenu({GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        result = 0;
        return true;
      }
      return false;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      // BeginPaint first has the background erased where that is due, then the skin draws its
      // frame over it.
      HDC dc = BeginPaint(host, &paint);
      Paint(dc);
      EndPaint(host, &paint);
      result = 0;
      return true;
    }
    case WM_SETTEXT: {
      // The new text must be stored first, because Paint reads the title back from the window.
      // Only the caption band is drawn again.
      result = DefWindowProcA(host, message, wParam, lParam);
      RECT caption{0, 0, 0, Scale(kBorderTop)};
      RECT all{};
      GetClientRect(host, &all);
      caption.right = all.right;
      InvalidateRect(host, &caption, FALSE);
      return true;
    }
    case WM_SIZE:
      // Maximising and restoring arrive here too, so the buttons are moved and the maximise button
      // gets its matching name. False lets the host lay out its own controls.
      PlaceButtons();
      UpdateButtonNames();
      // Erased as well: where the border stood before (maximised, say) is inside now, and only
      // the host's background paints the inside.
      InvalidateRect(host, nullptr, TRUE);
      return false;
    case WM_GETMINMAXINFO: {
      auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
      // Maximised: the work area of the window's screen, the taskbar left free.
      MONITORINFO monitor{};
      monitor.cbSize = sizeof monitor;
      if (GetMonitorInfoA(MonitorFromWindow(host, MONITOR_DEFAULTTONEAREST), &monitor)) {
        const RECT& work = monitor.rcWork;
        const RECT& screen = monitor.rcMonitor;
        // The position counts from the monitor's corner, not from the desktop's: with a 40-pixel
        // taskbar at the top, y is 40.
        info->ptMaxPosition = {work.left - screen.left, work.top - screen.top};
        info->ptMaxSize = {work.right - work.left, work.bottom - work.top};
      }
      const int folded = Scale(kBorderTop + kBorderBottom);
      info->ptMinTrackSize.y = folded;
      // The folded height is the upper limit only once the fold has ended. rolledUp is already set
      // while the height still shrinks, and the limit must not cut those steps short.
      if (rolledUp && !rolling) info->ptMaxTrackSize.y = folded;
      return false;
    }
    case WM_DRAWITEM: {
      const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      // Compared by window handle, so the host's own owner-drawn controls are left to the host.
      for (const CaptionButton& button : captionButtons) {
        if (button.handle == item.hwndItem) {
          DrawButton(item);
          result = TRUE;
          return true;
        }
      }
      return false;
    }
    case WM_COMMAND:
      // lParam is the control's window; it is 0 for menus and accelerators, which are not button
      // presses.
      if (lParam != 0 && OnCommand(LOWORD(wParam))) {
        result = 0;
        return true;
      }
      return false;
    case WM_SYSCOMMAND:
      if (OnSysCommand(static_cast<UINT>(wParam), lParam)) {
        result = 0;
        return true;
      }
      return false;
    case WM_TIMER:
      // Other timers belong to the host and are passed on.
      if (wParam == kFadeTimer || wParam == kRollTimer) {
        OnTimer(wParam);
        result = 0;
        return true;
      }
      return false;
    case kTrayMessage:
      // lParam carries the mouse or keyboard event on the icon. Events other than these are
      // answered without doing anything.
      if (wParam == kTrayIconId && (lParam == WM_LBUTTONUP || lParam == WM_LBUTTONDBLCLK ||
                                    lParam == NIN_SELECT || lParam == NIN_KEYSELECT)) {
        RestoreFromNotificationArea();
      }
      result = 0;
      return true;
    case WM_DESTROY:
      // The timers end with the window, and clearing inTray keeps the destructor from removing the
      // icon a second time. False leaves the host its own clean-up.
      KillTimer(host, kFadeTimer);
      KillTimer(host, kRollTimer);
      if (inTray) {
        inTray = false;
        RemoveTrayIcon();
      }
      return false;
    default:
      return false;
  }
}

}  // namespace zelta::win32
