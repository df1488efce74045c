#include "win32_message_pump.h"

#include "platform/platform.h"

namespace zelta::win32 {

void Win32MessagePump::Dispatch(MSG& message) {
  if (dialogWindow != nullptr && IsDialogMessageA(dialogWindow, &message)) return;
  TranslateMessage(&message);
  DispatchMessageA(&message);
}

void Win32MessagePump::ProcessMessages() {
  if (quitSeen) return;
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      // Kept for the main loop, which ends when the wait that saw it returns.
      quitSeen = true;
      quitCode = static_cast<int>(message.wParam);
      return;
    }
    Dispatch(message);
  }
}

void Win32MessagePump::WaitForMessages(std::uint32_t milliseconds) {
  if (Os().ClockIsVirtual()) {
    // Simulated time passes only when asked to; nothing real is waited for.
    ProcessMessages();
    Os().Sleep(milliseconds);
    return;
  }
  const ULONGLONG end = GetTickCount64() + milliseconds;
  ProcessMessages();
  for (;;) {
    const ULONGLONG now = GetTickCount64();
    if (now >= end) return;
    if (quitSeen) {
      // Messages are no longer taken; the rest of the wait is plain time.
      Sleep(static_cast<DWORD>(end - now));
      return;
    }
    MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(end - now), QS_ALLINPUT,
                                MWMO_INPUTAVAILABLE);
    ProcessMessages();
  }
}

}  // namespace zelta::win32
