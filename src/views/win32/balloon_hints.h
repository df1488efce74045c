#pragma once
// RzBalloonHints1 on Windows: the hints of one window as balloons drawn as the Qt window draws
// them (BalloonMetrics): pale yellow, shadowed, the text in the window's Tahoma wrapped at 220
// pixels, hanging below the pointer with the tail up. A balloon shows once the pointer has rested
// over a control for 350 ms, also over a disabled one (the system gives those no mouse input, so
// the pointer is looked at rather than listened to), and goes when the pointer leaves it, a button
// is pressed, or ten seconds have passed.

#include <string>
#include <vector>

#include "base_window.h"
#include "windows_api.h"

namespace zelta::win32 {

class BalloonHints : public BaseWindow<BalloonHints> {
 public:
  // owner: the window whose controls have hints; font: the hint's (not owned).
  BalloonHints(HINSTANCE instance, HWND owner, HFONT font, int dpi);
  ~BalloonHints();
  BalloonHints(const BalloonHints&) = delete;
  BalloonHints& operator=(const BalloonHints&) = delete;

  static void Register(HINSTANCE instance);

  // The control's hint; empty takes it away (no balloon over it).
  void Set(HWND control, const std::string& text);
  void SetFont(HFONT newFont, int newDpi);
  // Nothing shows until the pointer moves again.
  void Hide();

  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);

 private:
  struct Hint {
    HWND control;
    std::string text;
  };

  int Scale(int value) const { return MulDiv(value, dpi, 96); }
  // The control with a hint under the pointer, or null.
  const Hint* HintAt(POINT screen) const;
  void Look();
  void ShowFor(const Hint& hint, POINT pointer);
  // The balloon's body with its tail, moved by (dx, dy); the caller owns the region.
  HRGN Outline(int dx, int dy) const;

  HWND owner;
  HFONT font;
  int dpi;
  std::vector<Hint> hints;
  HWND over = nullptr;  // the control the pointer rests over
  POINT lastPointer{-1, -1};
  DWORD restingSince = 0;
  DWORD shownAt = 0;
  bool shown = false;
  // After a press or the end of its time, until the pointer moves.
  bool waitForMove = false;
  // The balloon as drawn: its body, where the text stands and which way the tail points.
  SIZE bodySize{};
  int bodyTop = 0;
  RECT textRect{};
  bool tailUp = true;
  int tailX = 0;
  std::string text;
};

}  // namespace zelta::win32
