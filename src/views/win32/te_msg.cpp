/*
 * Shows a modal message box and returns the button chosen. Show builds the box on the stack: the
 * constructor makes the hidden window, then its frame, and Layout measures the text, adds the
 * controls and sizes the window. Show then disables the owner and runs its own message loop until
 * Answer has stored a non-zero answer. HandleMessage offers each message to the frame first, and
 * keeps one gradient backdrop that also lies behind the icon, the text and the buttons' corners.
 */
#include "te_msg.h"

#include <algorithm>

#include "control_ids.h"

namespace zelta::win32 {

namespace {

constexpr int kMinimumWidth = 220;
constexpr int kIconSide = 32;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 25;
constexpr COLORREF kTop = RGB(0xE4, 0xEB, 0xF6);
constexpr COLORREF kBottom = RGB(0xB7, 0xC6, 0xDE);

const char* CaptionOf(TeMsg::Kind kind) {
  switch (kind) {
    case TeMsg::Kind::Error:
      return "Error";
    case TeMsg::Kind::Warning:
      return "Warning";
    case TeMsg::Kind::Question:
      return "Confirm";
    case TeMsg::Kind::Information:
      break;
  }
  return "Information";
}

LPCSTR IconOf(TeMsg::Kind kind) {
  switch (kind) {
    case TeMsg::Kind::Error:
      return IDI_HAND;
    case TeMsg::Kind::Warning:
      return IDI_EXCLAMATION;
    case TeMsg::Kind::Question:
      return IDI_QUESTION;
    case TeMsg::Kind::Information:
      break;
  }
  return IDI_ASTERISK;
}

}  // namespace

void TeMsg::Register(HINSTANCE instance) {
  RegisterWindowClass(instance, kMessageWindowClass, LoadCursor(nullptr, IDC_ARROW));
}

TeMsg::TeMsg(HINSTANCE instance, HWND owner, const std::string& text, const Options& options)
    : options(options) {
  font = CreateDesignFont("Tahoma", 8, true, false, options.dpi);
  icon = LoadIconA(nullptr, IconOf(options.kind));
  CreateWindowExA(WS_EX_CONTROLPARENT | (options.topmost ? WS_EX_TOPMOST : 0), kMessageWindowClass,
                  CaptionOf(options.kind), WS_POPUP | WS_SYSMENU | WS_CLIPCHILDREN, 0, 0, 100, 100,
                  owner, nullptr, instance, this);
  if (window == nullptr) return;
  // Messages sent while the window is being created arrive before this, hence the null check in
  // HandleMessage. The frame gets the density before Layout asks it for sizes.
  skin = std::make_unique<SeSkinForm>(window, SeSkinForm::kSystemMenu | SeSkinForm::kClose, false);
  skin->SetDpi(options.dpi);
  Layout(instance, text);
  skin->CreateButtons(instance);
}

TeMsg::~TeMsg() {
  // The window goes first, while the members its messages use still exist and before the font its
  // controls draw with. The icon is a shared system one, so it is not destroyed.
  if (window != nullptr) DestroyWindow(window);
  if (font != nullptr) DeleteObject(font);
}

void TeMsg::Layout(HINSTANCE instance, const std::string& text) {
  // The text's extent in the message font decides the size.
  HDC dc = GetDC(window);
  const HGDIOBJ previous = SelectObject(dc, font);
  RECT extent{0, 0, 0, 0};
  // There is no word wrapping: lines break only where the text has line breaks, so one long line
  // widens the box.
  DrawTextA(dc, text.c_str(), -1, &extent, DT_CALCRECT | DT_NOPREFIX | DT_EXPANDTABS);
  SelectObject(dc, previous);
  ReleaseDC(window, dc);

  const POINT origin = skin->Origin();
  const int margin = Scale(14);
  const int textLeft = margin + Scale(kIconSide) + Scale(12);
  const int textWidth = extent.right + Scale(2);
  const int textHeight = extent.bottom;
  int clientWidth = std::max(Scale(kMinimumWidth), textLeft + textWidth + margin);
  const int contentHeight =
      Scale(12) + std::max(Scale(kIconSide), textHeight) + Scale(12) + Scale(kButtonHeight);
  int clientHeight = contentHeight + Scale(10);
  // Large enough to cover the window it stands over; the content in the middle.
  if (options.cover != nullptr) {
    RECT covered{};
    GetWindowRect(options.cover, &covered);
    // The outer size of an empty client area is the frame's own share. Taking it off turns the
    // covered window's size, plus a margin on both sides, into a client size.
    const SIZE frame = skin->OuterSize(0, 0);
    const int extra = 2 * Scale(SkinFrameMetrics::kCoverMargin);
    clientWidth = std::max<int>(clientWidth, covered.right - covered.left + extra - frame.cx);
    clientHeight = std::max<int>(clientHeight, covered.bottom - covered.top + extra - frame.cy);
  }
  // At 96 dpi a short text gives a content height of 12 + 32 + 12 + 25 = 81 and a client height of
  // 91, so top is 0. If the cover raises the client height to 291, top is 100 and the buttons
  // start at 156.
  const int top = (clientHeight - Scale(10) - contentHeight) / 2;
  const int buttonsTop = top + contentHeight - Scale(kButtonHeight);
  const SIZE outer = skin->OuterSize(clientWidth, clientHeight);

  const auto add = [&](int id, const char* windowClass, DWORD style, const char* caption, int x,
                       int y, int w, int h) {
    HWND control = CreateWindowExA(
        0, windowClass, caption, WS_CHILD | WS_VISIBLE | style, origin.x + x, origin.y + y, w, h,
        window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
    SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return control;
  };
  // The icon's name is the kind of box, for screen readers.
  add(IDC_TeMsgIcon, WC_STATICA, SS_OWNERDRAW, CaptionOf(options.kind), margin, top + Scale(12),
      Scale(kIconSide), Scale(kIconSide));
  HWND message = add(IDC_TeMsgText, WC_STATICA, SS_LEFT | SS_NOPREFIX, text.c_str(), textLeft,
                     top + Scale(12), textWidth, textHeight);
  // One is added so that black, which is 0, does not become a null handle that reads as no
  // property.
  SetPropA(message, kTextColourProperty,
           reinterpret_cast<HANDLE>(static_cast<INT_PTR>(options.colour) + 1));
  const bool question = options.kind == Kind::Question;
  const int count = question ? 2 : 1;
  const int gap = Scale(8);
  // In a client 220 wide at 96 dpi, Yes starts at (220 - 150 - 8) / 2 = 31 and No at 31 + 75 + 8 =
  // 114.
  int left = (clientWidth - count * Scale(kButtonWidth) - (count - 1) * gap) / 2;
  const std::pair<int, const char*> labels[2] = {
      question ? std::pair{IDYES, "&Yes"} : std::pair{IDOK, "OK"}, {IDNO, "&No"}};
  for (int i = 0; i < count; ++i) {
    buttons[i].Attach(add(labels[i].first, WC_BUTTONA, BS_OWNERDRAW | WS_TABSTOP, labels[i].second,
                          left, buttonsTop, Scale(kButtonWidth), Scale(kButtonHeight)));
    left += Scale(kButtonWidth) + gap;
  }

  // Centred on the screen.
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  // The owner's monitor, or the primary one when there is no owner.
  GetMonitorInfoA(MonitorFromWindow(GetWindow(window, GW_OWNER), MONITOR_DEFAULTTOPRIMARY),
                  &monitor);
  const RECT& area = monitor.rcWork;
  SetWindowPos(window, nullptr, area.left + (area.right - area.left - outer.cx) / 2,
               area.top + (area.bottom - area.top - outer.cy) / 2, outer.cx, outer.cy,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

void TeMsg::Answer(int id) {
  // The first answer stands. It is only recorded here: the loop in Show sees it and takes the
  // window down.
  if (answer == 0) answer = id;
}

LRESULT TeMsg::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  const HWND self = window;
  LRESULT result = 0;
  if (skin != nullptr && skin->Handle(message, wParam, lParam, result)) return result;
  switch (message) {
    case WM_SIZE:
      backdrop.Render(window, [](HDC dc, int width, int height) {
        for (int y = 0; y < height; ++y) {
          const auto channel = [&](int a, int b) {
            // The first row is kTop and the last kBottom. With 91 rows, red in row 45 is 228 +
            // (183 - 228) * 45 / 90 = 206, the fraction being dropped.
            return a + (b - a) * y / std::max(height - 1, 1);
          };
          SetDCBrushColor(dc, RGB(channel(GetRValue(kTop), GetRValue(kBottom)),
                                  channel(GetGValue(kTop), GetGValue(kBottom)),
                                  channel(GetBValue(kTop), GetBValue(kBottom))));
          const RECT row{0, y, width, y + 1};
          FillRect(dc, &row, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
        }
      });
      return 0;
    case WM_ERASEBKGND:
      backdrop.Paint(reinterpret_cast<HDC>(wParam));
      return 1;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN: {
      HDC dc = reinterpret_cast<HDC>(wParam);
      SetBkMode(dc, TRANSPARENT);
      SetTextColor(dc, options.colour);
      // TeButton::Draw sends WM_CTLCOLORBTN itself and fills the area behind its rounded corners
      // with this brush.
      return reinterpret_cast<LRESULT>(backdrop.BrushFor(dc, reinterpret_cast<HWND>(lParam)));
    }
    case WM_DRAWITEM: {
      const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
      if (item.CtlID == IDC_TeMsgIcon) {
        FillRect(item.hDC, &item.rcItem, backdrop.BrushFor(item.hDC, item.hwndItem));
        DrawIconEx(item.hDC, item.rcItem.left, item.rcItem.top, icon, Scale(kIconSide),
                   Scale(kIconSide), 0, nullptr, DI_NORMAL);
        return TRUE;
      }
      for (const TeButton& button : buttons) {
        // In a box with one button the second handle is null and matches no control.
        if (button.Handle() == item.hwndItem) {
          button.Draw(item, font, static_cast<int>(item.CtlID) == DefaultId());
          return TRUE;
        }
      }
      break;
    }
    case DM_GETDEFID:
      // IsDialogMessageA asks this to learn which button Enter stands for.
      return MAKELRESULT(DefaultId(), DC_HASDEFID);
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK:
        case IDYES:
          Answer(LOWORD(wParam));
          return 0;
        case IDNO:
        case IDCANCEL:
          // Escape and the close button: OK for a box, No for a question.
          Answer(options.kind == Kind::Question ? IDNO : IDOK);
          return 0;
        default:
          break;
      }
      break;
    case WM_CLOSE:
      // Not passed on, because the default handling would destroy the window before the owner is
      // enabled again. TfrmMain posts this message to the boxes it owns when the session ends
      // during a run.
      Answer(options.kind == Kind::Question ? IDNO : IDOK);
      return 0;
    default:
      break;
  }
  return DefWindowProcA(self, message, wParam, lParam);
}

int TeMsg::Show(HINSTANCE instance, HWND owner, const std::string& text, const Options& options) {
  TeMsg box(instance, owner, text, options);
  // A box that could not be made counts as closed, so a question is not taken as Yes.
  if (box.window == nullptr) return options.kind == Kind::Question ? IDNO : IDOK;
  // The owner waits for the box, as with the system's boxes.
  const bool ownerEnabled = owner != nullptr && IsWindowEnabled(owner);
  // Only an owner that was enabled is touched, so one that was already disabled stays so after the
  // box.
  if (ownerEnabled) EnableWindow(owner, FALSE);
  box.skin->Show(SW_SHOW);
  SetForegroundWindow(box.window);
  SetFocus(GetDlgItem(box.window, box.DefaultId()));

  bool quit = false;
  WPARAM quitCode = 0;
  MSG message;
  while (box.answer == 0 && box.window != nullptr) {
    // Takes the messages of the whole thread, so its other windows still get their timers and
    // paints while the box is up.
    const BOOL got = GetMessageA(&message, nullptr, 0, 0);
    if (got == -1) break;
    if (got == 0) {
      quit = true;
      quitCode = message.wParam;
      break;
    }
    // Handles Tab, Enter, Escape and Alt+letter for the box; whatever it does not take is
    // dispatched as usual.
    if (!IsDialogMessageA(box.window, &message)) {
      TranslateMessage(&message);
      DispatchMessageA(&message);
    }
  }
  // The owner first, so that it is the one activated when the box goes.
  if (ownerEnabled) EnableWindow(owner, TRUE);
  // The answer is still 0 if the loop ended through a quit, a failed GetMessageA or the window
  // going away.
  const int answer = box.answer != 0 ? box.answer : (options.kind == Kind::Question ? IDNO : IDOK);
  if (box.window != nullptr) DestroyWindow(box.window);
  // A quit request that came while the box was up is for the main loop.
  if (quit) PostQuitMessage(static_cast<int>(quitCode));
  return answer;
}

}  // namespace zelta::win32
