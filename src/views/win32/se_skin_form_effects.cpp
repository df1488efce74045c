// SeSkinForm1's effects: rolling up to the caption, the notification area, maximising, fading.

#include <algorithm>
#include <utility>

#include "se_skin_form.h"

namespace zelta::win32 {

// ---- Roll-up, the notification area, maximise --------------------------------------------------

void SeSkinForm::AnimateHeight(int to, std::function<void()> done) {
  // Gives the current width, which stays as it is, and the height the movement starts from.
  RECT r{};
  GetWindowRect(host, &r);
  // Where no movement could be seen, or effects are off, the height is set at once and done runs
  // before this returns. Callers therefore must have their state ready before the call.
  if (!Effects() || !IsWindowVisible(host) || IsIconic(host)) {
    SetWindowPos(host, nullptr, 0, 0, r.right - r.left, to,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    done();
    return;
  }
  rolling = true;
  rollFrom = r.bottom - r.top;
  rollTo = to;
  rollStart = GetTickCount();
  // Kept for OnTimer, which calls it after the last frame.
  rollDone = std::move(done);
  SetTimer(host, kRollTimer, kFrameMs, nullptr);
}

void SeSkinForm::RollUp() {
  // A fold in progress finishes first; its end is where the next one starts.
  if (rolledUp || !active || rolling) return;
  // Restored first, so that the height remembered below is the normal one and not the maximised
  // one.
  if (IsZoomed(host)) ShowWindow(host, SW_RESTORE);
  rolledUp = true;
  RECT r{};
  GetWindowRect(host, &r);
  unrolledHeight = r.bottom - r.top;
  hiddenForRoll.clear();
  for (HWND child = GetWindow(host, GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT)) {
    const bool caption = std::any_of(captionButtons.begin(), captionButtons.end(),
                                     [child](const CaptionButton& b) { return b.handle == child; });
    // Only children visible now are noted, so a control the host had hidden stays hidden after
    // unrolling. The caption buttons remain on the folded strip.
    if (!caption && IsWindowVisible(child)) hiddenForRoll.push_back(child);
  }
  // Hidden in a second pass, after the list is complete.
  for (HWND child : hiddenForRoll) ShowWindow(child, SW_HIDE);
  UpdateButtonNames();
  AnimateHeight(Scale(kBorderTop + kBorderBottom), [] {});
}

void SeSkinForm::RollDown() {
  if (!rolledUp || rolling) return;
  // Cleared before the height grows, because WM_GETMINMAXINFO limits a rolled-up window to the
  // folded height.
  rolledUp = false;
  UpdateButtonNames();
  // The children come back only at full height. IsWindow passes over those destroyed while the
  // window was folded.
  AnimateHeight(unrolledHeight, [this] {
    for (HWND child : hiddenForRoll) {
      if (IsWindow(child)) ShowWindow(child, SW_SHOWNA);
    }
    hiddenForRoll.clear();
    InvalidateRect(host, nullptr, TRUE);
  });
}

// Also used to add the icon again after the taskbar restarted, so it leaves inTray to its callers.
// The window's handle and kTrayIconId together identify the icon; RemoveTrayIcon must give the
// same pair.
bool SeSkinForm::AddTrayIcon() {
  NOTIFYICONDATAA icon{};
  icon.cbSize = NOTIFYICONDATAA_V1_SIZE;
  icon.hWnd = host;
  icon.uID = kTrayIconId;
  icon.uFlags = NIF_ICON | NIF_MESSAGE | NIF_TIP;
  icon.uCallbackMessage = kTrayMessage;
  icon.hIcon = reinterpret_cast<HICON>(GetClassLongPtrA(host, GCLP_HICONSM));
  GetWindowTextA(host, icon.szTip, sizeof icon.szTip);
  return Shell_NotifyIconA(NIM_ADD, &icon) != FALSE;
}

bool SeSkinForm::SendToNotificationArea() {
  if (inTray) return true;
  // Without a notification area the window must stay reachable: it stays where it is.
  if (!AddTrayIcon()) return false;
  // The host is hidden only after the icon is there, as the icon is the way back to it.
  inTray = true;
  ShowWindow(host, SW_HIDE);
  return true;
}

void SeSkinForm::RestoreFromNotificationArea() {
  if (!inTray) return;
  inTray = false;
  RemoveTrayIcon();
  ShowWindow(host, SW_SHOW);
  SetForegroundWindow(host);
}

void SeSkinForm::ToggleMaximise() {
  // Effects are off for this call so that RollDown finishes before it returns and the command
  // posted below meets a window of full height.
  if (rolledUp) {
    const bool wasEffects = effects;
    effects = false;
    RollDown();
    effects = wasEffects;
  }
  PostMessageA(host, WM_SYSCOMMAND, IsZoomed(host) ? SC_RESTORE : SC_MAXIMIZE, 0);
}

// ---- Fading -------------------------------------------------------------------------------------

void SeSkinForm::SetAlpha(int alpha) {
  const LONG_PTR style = GetWindowLongPtrA(host, GWL_EXSTYLE);
  // The window has to be layered before an alpha can be set on it. The clamp keeps the value
  // within a byte, where 256 would wrap to 0.
  if ((style & WS_EX_LAYERED) == 0) SetWindowLongPtrA(host, GWL_EXSTYLE, style | WS_EX_LAYERED);
  SetLayeredWindowAttributes(host, 0, static_cast<BYTE>(std::clamp(alpha, 0, 255)), LWA_ALPHA);
}

// A layered window costs every repaint; it is one only while it fades.
void SeSkinForm::EndLayering() {
  const LONG_PTR style = GetWindowLongPtrA(host, GWL_EXSTYLE);
  if ((style & WS_EX_LAYERED) != 0) {
    SetWindowLongPtrA(host, GWL_EXSTYLE, style & ~static_cast<LONG_PTR>(WS_EX_LAYERED));
    // Once the layered style is gone the window and its children must be drawn again, or parts of
    // it could stay blank.
    RedrawWindow(host, nullptr, nullptr, RDW_ERASE | RDW_INVALIDATE | RDW_FRAME | RDW_ALLCHILDREN);
  }
}

void SeSkinForm::Show(int showCommand) {
  // Nothing fades when the window is to be hidden or minimised, or while the effects are off.
  const bool fade = Effects() && showCommand != SW_HIDE && showCommand != SW_MINIMIZE &&
                    showCommand != SW_SHOWMINIMIZED && showCommand != SW_SHOWMINNOACTIVE;
  // Made fully transparent before it is shown, so that it does not flash up opaque before the
  // first frame.
  if (fade) SetAlpha(0);
  ShowWindow(host, showCommand);
  if (!fade) return;
  fadingIn = true;
  fadeStart = GetTickCount();
  SetTimer(host, kFadeTimer, kFrameMs, nullptr);
}

bool SeSkinForm::FadeOut(std::function<void()> done) {
  if (!Effects() || !IsWindowVisible(host) || IsIconic(host)) return false;
  // A second call during the fade is answered with true, but its done is dropped; the first one
  // still runs.
  if (fadingOut) return true;
  // Both fades share one timer and one start time, so fading out takes over from a fade-in still
  // under way.
  fadingIn = false;
  fadingOut = true;
  fadeStart = GetTickCount();
  fadeDone = std::move(done);
  SetAlpha(255);
  SetTimer(host, kFadeTimer, kFrameMs, nullptr);
  return true;
}

void SeSkinForm::OnTimer(UINT_PTR id) {
  // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x00000010
  // it gives 32.
  const DWORD now = GetTickCount();
  if (id == kFadeTimer) {
    // Capped at the full duration, so a late timer message ends exactly at 255, or at 0 when
    // fading out.
    const DWORD elapsed = std::min(now - fadeStart, kFadeMs);
    const int alpha = static_cast<int>(255 * elapsed / kFadeMs);
    if (fadingIn) SetAlpha(alpha);
    if (fadingOut) SetAlpha(255 - alpha);
    if (elapsed < kFadeMs) return;
    KillTimer(host, kFadeTimer);
    if (fadingIn) {
      fadingIn = false;
      EndLayering();
    }
    if (fadingOut) {
      // done may destroy the window: nothing of the skin is touched after it.
      fadingOut = false;
      // Moved into a local first, so the function being run outlives the skin if it destroys it.
      std::function<void()> done = std::move(fadeDone);
      fadeDone = nullptr;
      if (done) done();
    }
  } else if (id == kRollTimer) {
    const DWORD elapsed = std::min(now - rollStart, kRollMs);
    // Fast at first, gently at the end.
    const int left = static_cast<int>(kRollMs - elapsed);
    // The last height only on the last frame: whoever sees it may roll again at once.
    const int eased = std::min<int>(
        elapsed < kRollMs ? 999 : 1000,
        static_cast<int>(1000 - static_cast<long long>(left) * left * left * 1000 /
                                    (static_cast<long long>(kRollMs) * kRollMs * kRollMs)));
    // From 400 to 40 at 875 the height is 400 - 315 = 85. At 999 the division cuts 359.64 to 359
    // and gives 41, still short of the end.
    const int height = rollFrom + (rollTo - rollFrom) * eased / 1000;
    RECT r{};
    GetWindowRect(host, &r);
    SetWindowPos(host, nullptr, 0, 0, r.right - r.left, height,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    if (elapsed < kRollMs) return;
    KillTimer(host, kRollTimer);
    // Cleared before done runs, and rollDone emptied, so that a new roll can start from there.
    rolling = false;
    std::function<void()> done = std::move(rollDone);
    rollDone = nullptr;
    if (done) done();
  }
}

void SeSkinForm::RemoveTrayIcon() {
  NOTIFYICONDATAA icon{};
  icon.cbSize = NOTIFYICONDATAA_V1_SIZE;
  icon.hWnd = host;
  icon.uID = kTrayIconId;
  Shell_NotifyIconA(NIM_DELETE, &icon);
}

}  // namespace zelta::win32
