/*
 * Hooks a push button so that its face fades between a plain and a hot look as the mouse comes and
 * goes. The hook sets a target and starts a timer; each tick moves the level one step nearer,
 * publishes it as a window property and asks for a repaint. The parent's WM_DRAWITEM has to be
 * passed to Draw, which turns the current level into colours. The hook carries the object's bare
 * address, so the object must stay where it is.
 */
#include "te_button.h"

#include <algorithm>

#include "control_ids.h"

namespace zelta::win32 {

namespace {

constexpr UINT_PTR kSubclassId = 0x7E;
constexpr UINT_PTR kFadeTimer = 1;
constexpr UINT kFrameMs = 15;
// A full fade takes about 150 ms.
constexpr int kStep = 26;

// Blends channel by channel: level 0 gives from, 255 gives to, and a level outside that range
// would overshoot. From 236 to 255 at level 26 a channel becomes 236 + 19 * 26 / 255 = 237.
COLORREF Mix(COLORREF from, COLORREF to, int level) {
  const auto channel = [level](int a, int b) { return a + (b - a) * level / 255; };
  return RGB(channel(GetRValue(from), GetRValue(to)), channel(GetGValue(from), GetGValue(to)),
             channel(GetBValue(from), GetBValue(to)));
}

}  // namespace

TeButton::~TeButton() {
  // The handle is null before Attach and after WM_NCDESTROY. Otherwise the hook must come off now,
  // since it points at this object.
  if (button != nullptr && IsWindow(button)) {
    KillTimer(button, kFadeTimer);
    RemoveWindowSubclass(button, &TeButton::SubclassProc, kSubclassId);
  }
}

void TeButton::Attach(HWND handle) {
  button = handle;
  SetWindowSubclass(button, &TeButton::SubclassProc, kSubclassId,
                    reinterpret_cast<DWORD_PTR>(this));
  Publish();
}

// Tests and tools read the fade from the button.
void TeButton::Publish() {
  // Stored as level + 1, because level 0 would be a null handle, which reads the same as no
  // property at all.
  SetPropA(button, kHoverProperty, reinterpret_cast<HANDLE>(static_cast<INT_PTR>(level + 1)));
}

void TeButton::Step() {
  // Clamped to the target, so a fade up runs 0, 26, 52 and so on to 234, then 255: ten ticks.
  level = level < target ? std::min(level + kStep, target) : std::max(level - kStep, target);
  Publish();
  InvalidateRect(button, nullptr, FALSE);
  if (level == target) KillTimer(button, kFadeTimer);
}

LRESULT CALLBACK TeButton::SubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                        UINT_PTR, DWORD_PTR data) {
  auto* self = reinterpret_cast<TeButton*>(data);
  switch (message) {
    case WM_MOUSEMOVE:
      // A leave request serves once, so it is made on the first move and again after a leave. If
      // it fails, tracking stays false and the next move tries again.
      if (!self->tracking) {
        TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, window, 0};
        self->tracking = TrackMouseEvent(&track) != FALSE;
        self->target = 255;
        SetTimer(window, kFadeTimer, kFrameMs, nullptr);
      }
      break;
    case WM_MOUSELEAVE:
      self->tracking = false;
      self->target = 0;
      SetTimer(window, kFadeTimer, kFrameMs, nullptr);
      break;
    case WM_ENABLE:
      if (wParam == FALSE) {
        // A disabled button gets no leave message: it fades back at once.
        self->tracking = false;
        self->target = 0;
        self->level = 0;
        self->Publish();
      }
      break;
    case WM_TIMER:
      if (wParam == kFadeTimer) {
        self->Step();
        return 0;
      }
      break;
    case WM_NCDESTROY:
      KillTimer(window, kFadeTimer);
      RemoveWindowSubclass(window, &TeButton::SubclassProc, kSubclassId);
      // The null handle tells the destructor that there is no hook or timer left to undo.
      self->button = nullptr;
      break;
    default:
      break;
  }
  return DefSubclassProc(window, message, wParam, lParam);
}

void TeButton::Draw(const DRAWITEMSTRUCT& item, HFONT font, bool isDefault) const {
  HDC dc = item.hDC;
  const RECT& r = item.rcItem;
  const int width = r.right - r.left;
  const int height = r.bottom - r.top;
  const bool pressed = (item.itemState & ODS_SELECTED) != 0;
  const bool disabled = (item.itemState & ODS_DISABLED) != 0;
  const int hot = disabled ? 0 : level;
  // The face: light blue to a deeper blue, lighter while hot, darker while pressed.
  COLORREF upper = Mix(RGB(236, 242, 251), RGB(255, 255, 255), hot);
  COLORREF lower = Mix(RGB(176, 196, 228), RGB(150, 190, 246), hot);
  if (pressed) {
    upper = RGB(170, 190, 225);
    lower = RGB(214, 226, 245);
  }
  // Comes after the pressed colours, so that disabled wins when both states are set.
  if (disabled) {
    upper = RGB(236, 238, 242);
    lower = RGB(206, 210, 218);
  }
  // Behind the rounded corners: the parent's background.
  HBRUSH behind = reinterpret_cast<HBRUSH>(SendMessageA(GetParent(item.hwndItem), WM_CTLCOLORBTN,
                                                        reinterpret_cast<WPARAM>(dc),
                                                        reinterpret_cast<LPARAM>(item.hwndItem)));
  if (behind != nullptr) FillRect(dc, &r, behind);
  const int round = std::max(4, height / 6);
  HRGN face = CreateRoundRectRgn(r.left, r.top, r.right + 1, r.bottom + 1, round, round);
  // The clip works on a copy of the region, so face is still needed for the frame and must be
  // deleted here.
  SelectClipRgn(dc, face);
  for (int y = 0; y < height; ++y) {
    // The first row gets upper and the last gets lower; the max keeps a height of one pixel from
    // dividing by zero.
    SetDCBrushColor(dc, Mix(upper, lower, y * 255 / std::max(height - 1, 1)));
    const RECT row{r.left, r.top + y, r.right, r.top + y + 1};
    FillRect(dc, &row, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
  }
  SelectClipRgn(dc, nullptr);
  const COLORREF edge = disabled ? RGB(160, 166, 178) : RGB(44, 62, 110);
  SetDCBrushColor(dc, edge);
  const int thickness = isDefault && !disabled ? 2 : 1;
  FrameRgn(dc, face, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)), thickness, thickness);
  DeleteObject(face);

  char text[64] = {};
  // A caption longer than 63 characters is cut to fit.
  GetWindowTextA(item.hwndItem, text, sizeof text);
  RECT label = r;
  if (pressed) OffsetRect(&label, 1, 1);
  const HGDIOBJ previous = SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, disabled ? RGB(140, 146, 158) : RGB(0, 0, 0));
  // "&Yes": the ampersand marks the key (Alt+Y), underlined while the keyboard is in use.
  const UINT prefix = (item.itemState & ODS_NOACCEL) != 0 ? DT_HIDEPREFIX : 0;
  DrawTextA(dc, text, -1, &label, DT_CENTER | DT_VCENTER | DT_SINGLELINE | prefix);
  SelectObject(dc, previous);
  if ((item.itemState & ODS_FOCUS) != 0 && (item.itemState & ODS_NOFOCUSRECT) == 0) {
    RECT focus = r;
    InflateRect(&focus, -4, -4);
    DrawFocusRect(dc, &focus);
  }
  (void)width;
}

}  // namespace zelta::win32
