#pragma once
// SeSkinForm1 on Windows: the window's own frame. The host is a popup window whose whole area is
// its client area; the skin paints the border and the caption with its buttons there, and answers
// hit-testing so that the system itself moves and resizes the window (snapping, the keyboard's
// Move and Size, the window menu all keep working). It also rolls the window up to its caption,
// sends it to the notification area, and fades it in and out.
//
// The host passes every message to Handle first.

#include <functional>
#include <string>
#include <vector>

#include "app/skin_frame_metrics.h"
#include "windows_api.h"

namespace zelta::win32 {

class SeSkinForm : public SkinFrameMetrics {
 public:
  // Window-menu commands of the skin (below the system's, multiples of 16).
  static constexpr UINT kRollCommand = 0x0010;
  static constexpr UINT kTrayCommand = 0x0020;
  // The notification area's callback message.
  static constexpr UINT kTrayMessage = WM_APP + 25;

  // buttons: an or of Button.
  SeSkinForm(HWND host, int buttons, bool resizable);
  ~SeSkinForm();
  SeSkinForm(const SeSkinForm&) = delete;
  SeSkinForm& operator=(const SeSkinForm&) = delete;

  // Creates the caption buttons: after the host's own controls, so that they come last in the
  // keyboard's order.
  void CreateButtons(HINSTANCE instance);
  void SetDpi(int dpi);

  // Where the host's client area begins, and the outer size for a client size (device pixels).
  POINT Origin() const;
  SIZE OuterSize(int clientWidth, int clientHeight) const;
  // Off: no frame, no caption, no effects; the client fills the window.
  void SetActive(bool active);
  bool Active() const { return active; }
  bool Effects() const { return active && effects; }
  void SetEffects(bool on) { effects = on; }

  // Shows the host, fading it in.
  void Show(int showCommand);
  // Fades the host out, then runs done; false (done not run) when there is nothing to fade.
  bool FadeOut(std::function<void()> done);
  bool FadingOut() const { return fadingOut; }

  void RollUp();
  void RollDown();
  bool RolledUp() const { return rolledUp; }
  bool Rolling() const { return rolling; }
  // False (the window stays) when the desktop has no notification area.
  bool SendToNotificationArea();
  void RestoreFromNotificationArea();
  bool InNotificationArea() const { return inTray; }
  void ToggleMaximise();
  // The window menu at a screen position.
  void ShowSystemMenu(POINT at);

  // The host's message; true when the skin answered it (result holds the answer).
  bool Handle(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);

 private:
  static constexpr DWORD kFadeMs = kFadeDurationMs;
  static constexpr DWORD kRollMs = kRollDurationMs;
  static constexpr UINT kFrameMs = 15;
  static constexpr UINT_PTR kFadeTimer = 0x5E01;
  static constexpr UINT_PTR kRollTimer = 0x5E02;
  static constexpr UINT kTrayIconId = 1;
  static constexpr int kButtonWidth = 17;
  static constexpr int kButtonHeight = 15;

  struct CaptionButton {
    Button button;
    int id;
    const char* name;
    HWND handle = nullptr;
  };

  int Scale(int value) const { return MulDiv(value, dpi, 96); }
  void PlaceButtons();
  void UpdateButtonNames();
  void Paint(HDC dc) const;
  void DrawButton(const DRAWITEMSTRUCT& item) const;
  LRESULT HitTest(POINT screen) const;
  bool OnCommand(int id);
  bool OnSysCommand(UINT command, LPARAM lParam);
  void OnTimer(UINT_PTR id);
  void AnimateHeight(int to, std::function<void()> done);
  void SetAlpha(int alpha);
  void EndLayering();
  bool AddTrayIcon();
  void RemoveTrayIcon();
  CaptionButton* Find(Button button);

  HWND host;
  int buttons;
  bool resizable;
  int dpi = 96;
  bool active = true;
  bool effects = true;
  HFONT titleFont = nullptr;
  std::vector<CaptionButton> captionButtons;

  bool rolledUp = false;
  bool rolling = false;
  int unrolledHeight = 0;
  std::vector<HWND> hiddenForRoll;
  int rollFrom = 0;
  int rollTo = 0;
  DWORD rollStart = 0;
  std::function<void()> rollDone;

  bool fadingIn = false;
  bool fadingOut = false;
  DWORD fadeStart = 0;
  std::function<void()> fadeDone;

  bool inTray = false;
};

}  // namespace zelta::win32
