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
  // GetTickCount, not its 64-bit form, so that older systems load the program; the difference of
  // two readings stays right across its wrap.
  const DWORD start = GetTickCount();
  ProcessMessages();
  for (;;) {
    const DWORD elapsed = GetTickCount() - start;
    if (elapsed >= milliseconds) return;
    const DWORD left = milliseconds - elapsed;
    if (quitSeen) {
      // Messages are no longer taken; the rest of the wait is plain time.
      Sleep(left);
      return;
    }
    MsgWaitForMultipleObjectsEx(0, nullptr, left, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    ProcessMessages();
  }
}

}  // namespace zelta::win32
