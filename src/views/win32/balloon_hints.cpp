#include "balloon_hints.h"

#include <algorithm>

#include "app/balloon_metrics.h"
#include "control_ids.h"

namespace zelta::win32 {

namespace {

using M = BalloonMetrics;

// How often the pointer is looked at.
constexpr UINT kLookMs = 40;
constexpr UINT_PTR kLookTimer = 1;

COLORREF ToColour(std::uint32_t rgb) {
  return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

// A button is down or was pressed since the last look (a quick click falls between two looks),
// or the window is busy with the mouse: a dropped list, a menu, a move.
bool PointerBusy() {
  for (int button : {VK_LBUTTON, VK_RBUTTON, VK_MBUTTON}) {
    if ((GetAsyncKeyState(button) & 0x8001) != 0) return true;
  }
  GUITHREADINFO gui{};
  gui.cbSize = sizeof gui;
  return GetGUIThreadInfo(GetCurrentThreadId(), &gui) != FALSE &&
         (gui.hwndCapture != nullptr ||
          (gui.flags & (GUI_INMENUMODE | GUI_POPUPMENUMODE | GUI_INMOVESIZE)) != 0);
}

}  // namespace

void BalloonHints::Register(HINSTANCE instance) {
  RegisterWindowClass(instance, kBalloonWindowClass, LoadCursor(nullptr, IDC_ARROW));
}

BalloonHints::BalloonHints(HINSTANCE instance, HWND owner, HFONT font, int dpi)
    : owner(owner), font(font), dpi(dpi) {
  CreateWindowExA(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, kBalloonWindowClass, "",
                  WS_POPUP, 0, 0, 1, 1, owner, nullptr, instance, this);
  if (window != nullptr) SetTimer(window, kLookTimer, kLookMs, nullptr);
}

BalloonHints::~BalloonHints() {
  if (window != nullptr) DestroyWindow(window);
}

void BalloonHints::Set(HWND control, const std::string& hintText) {
  for (Hint& hint : hints) {
    if (hint.control != control) continue;
    hint.text = hintText;
    if (over == control) Hide();
    return;
  }
  hints.push_back({control, hintText});
}

void BalloonHints::SetFont(HFONT newFont, int newDpi) {
  Hide();
  font = newFont;
  dpi = newDpi;
}

void BalloonHints::Hide() {
  if (shown && window != nullptr) ShowWindow(window, SW_HIDE);
  shown = false;
  // Shown again only after the pointer has moved and rested anew.
  waitForMove = true;
}

const BalloonHints::Hint* BalloonHints::HintAt(POINT screen) const {
  HWND top = WindowFromPoint(screen);
  if (top == nullptr || GetAncestor(top, GA_ROOT) != owner) return nullptr;
  // Down to the innermost control under the pointer, disabled ones included.
  HWND at = owner;
  for (;;) {
    POINT client = screen;
    ScreenToClient(at, &client);
    HWND child = ChildWindowFromPointEx(at, client, CWP_SKIPINVISIBLE | CWP_SKIPTRANSPARENT);
    if (child == nullptr || child == at) break;
    at = child;
  }
  for (HWND w = at; w != nullptr && w != owner; w = GetParent(w)) {
    for (const Hint& hint : hints) {
      if (hint.control == w) return hint.text.empty() ? nullptr : &hint;
    }
  }
  return nullptr;
}

void BalloonHints::Look() {
  POINT pointer{};
  GetCursorPos(&pointer);
  const DWORD now = GetTickCount();
  // While a box holds the window, its hints rest.
  const bool live = IsWindowVisible(owner) && IsWindowEnabled(owner) && !IsIconic(owner);
  const Hint* hint = live ? HintAt(pointer) : nullptr;
  const HWND control = hint != nullptr ? hint->control : nullptr;
  const bool moved = pointer.x != lastPointer.x || pointer.y != lastPointer.y;
  lastPointer = pointer;
  if (PointerBusy()) {
    if (shown) Hide();
    waitForMove = true;
    return;
  }
  if (control != over) {
    if (shown) Hide();
    over = control;
    restingSince = now;
    waitForMove = false;
    return;
  }
  if (moved) {
    waitForMove = false;
    if (!shown) restingSince = now;
    return;
  }
  if (hint == nullptr) return;
  if (!shown && !waitForMove && now - restingSince >= static_cast<DWORD>(M::kDelayMs)) {
    ShowFor(*hint, pointer);
  } else if (shown && now - shownAt >= static_cast<DWORD>(M::kShownMs)) {
    Hide();
  }
}

void BalloonHints::ShowFor(const Hint& hint, POINT pointer) {
  text = hint.text;
  HDC screen = GetDC(nullptr);
  const HGDIOBJ previous = SelectObject(screen, font);
  RECT extent{0, 0, Scale(M::kTextWidth), 0};
  DrawTextA(screen, text.c_str(), -1, &extent, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
  SelectObject(screen, previous);
  ReleaseDC(nullptr, screen);

  const int padding = Scale(M::kPadding);
  const int tail = Scale(M::kTail);
  const int shadow = Scale(M::kShadow);
  const SIZE body{extent.right + 2 * padding, extent.bottom + 2 * padding};
  const SIZE whole{body.cx + shadow, body.cy + tail + shadow};

  // Below the pointer with the tail up; above it when the screen ends first.
  const POINT tip{pointer.x, pointer.y + Scale(M::kBelowPointer)};
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoA(MonitorFromPoint(pointer, MONITOR_DEFAULTTONEAREST), &monitor);
  const RECT& area = monitor.rcWork;
  tailUp = tip.y + whole.cy <= area.bottom;
  const int left =
      std::clamp(static_cast<int>(tip.x) - tail - Scale(M::kTailLead), static_cast<int>(area.left),
                 std::max(static_cast<int>(area.left),
                          static_cast<int>(area.right) - static_cast<int>(whole.cx)));
  const int top = tailUp ? tip.y : tip.y - whole.cy;
  const int radius = Scale(M::kRadius);
  tailX = std::clamp(static_cast<int>(tip.x) - left - tail, radius,
                     std::max(radius, static_cast<int>(body.cx) - radius - 2 * tail));
  bodyTop = tailUp ? tail : 0;
  bodySize = body;
  textRect = {padding, bodyTop + padding, padding + extent.right,
              bodyTop + padding + extent.bottom};

  // Shaped by a region, as the Qt balloon by its mask: the outline and its shadow.
  HRGN shape = Outline(0, 0);
  HRGN behind = Outline(shadow, shadow);
  CombineRgn(shape, shape, behind, RGN_OR);
  DeleteObject(behind);

  SetWindowTextA(window, text.c_str());
  SetWindowPos(window, HWND_TOPMOST, left, top, whole.cx, whole.cy, SWP_NOACTIVATE);
  SetWindowRgn(window, shape, FALSE);  // the system owns the region from here on
  ShowWindow(window, SW_SHOWNOACTIVATE);
  InvalidateRect(window, nullptr, TRUE);
  shown = true;
  shownAt = GetTickCount();
}

HRGN BalloonHints::Outline(int dx, int dy) const {
  const int tail = Scale(M::kTail);
  const int radius = Scale(M::kRadius);
  HRGN shape = CreateRoundRectRgn(dx, bodyTop + dy, bodySize.cx + dx + 1,
                                  bodyTop + bodySize.cy + dy + 1, 2 * radius, 2 * radius);
  const int edge = tailUp ? bodyTop + 1 : bodyTop + bodySize.cy - 1;
  const int point = tailUp ? bodyTop - tail : bodyTop + bodySize.cy + tail;
  const POINT corners[3] = {
      {tailX + dx, point + dy}, {tailX + tail + dx, edge + dy}, {tailX + 2 * tail + dx, edge + dy}};
  HRGN pointer = CreatePolygonRgn(corners, 3, WINDING);
  CombineRgn(shape, shape, pointer, RGN_OR);
  DeleteObject(pointer);
  return shape;
}

LRESULT BalloonHints::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  const HWND self = window;
  switch (message) {
    case WM_TIMER:
      if (wParam == kLookTimer) Look();
      return 0;
    case WM_NCHITTEST:
      return HTTRANSPARENT;
    case WM_MOUSEACTIVATE:
      return MA_NOACTIVATE;
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(window, &paint);
      RECT all{};
      GetClientRect(window, &all);
      // The shadow where the region lets it show, then the balloon over it.
      SetDCBrushColor(dc, ToColour(M::kShadowColour));
      FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
      HRGN balloon = Outline(0, 0);
      SetDCBrushColor(dc, ToColour(M::kBackground));
      FillRgn(dc, balloon, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
      SetDCBrushColor(dc, ToColour(M::kEdge));
      FrameRgn(dc, balloon, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)), 1, 1);
      DeleteObject(balloon);
      const HGDIOBJ previous = SelectObject(dc, font);
      SetBkMode(dc, TRANSPARENT);
      SetTextColor(dc, ToColour(M::kText));
      RECT textArea = textRect;
      DrawTextA(dc, text.c_str(), -1, &textArea, DT_WORDBREAK | DT_NOPREFIX);
      SelectObject(dc, previous);
      EndPaint(window, &paint);
      return 0;
    }
    case WM_DESTROY:
      KillTimer(window, kLookTimer);
      return 0;
    default:
      break;
  }
  return DefWindowProcA(self, message, wParam, lParam);
}

}  // namespace zelta::win32
