#pragma once
// The application's message handling for the Windows window: pending messages are dispatched, and
// a wait blocks in MsgWaitForMultipleObjects until the next message or the end of the time left.

#include <cstdint>

#include "platform/application.h"
#include "windows_api.h"

namespace zelta::win32 {

class Win32MessagePump : public MessagePump {
 public:
  // dialogOwner: the window whose keyboard navigation (Tab, Enter) the pump serves; may change.
  void SetDialogWindow(HWND window) { dialogWindow = window; }

  void ProcessMessages() override;
  void WaitForMessages(std::uint32_t milliseconds) override;

  // A WM_QUIT that arrived while a wait handled the messages, for the main loop to honour.
  bool QuitSeen() const { return quitSeen; }
  int QuitCode() const { return quitCode; }

  // Handles one message as the main loop does.
  void Dispatch(MSG& message);

 private:
  HWND dialogWindow = nullptr;
  bool quitSeen = false;
  int quitCode = 0;
};

// Installs the pump for its lifetime.
class ScopedWin32MessagePump {
 public:
  ScopedWin32MessagePump() : previous(Application::InstallMessagePump(&pump)) {}
  ~ScopedWin32MessagePump() { Application::InstallMessagePump(previous); }
  ScopedWin32MessagePump(const ScopedWin32MessagePump&) = delete;
  ScopedWin32MessagePump& operator=(const ScopedWin32MessagePump&) = delete;

  Win32MessagePump& Pump() { return pump; }

 private:
  Win32MessagePump pump;
  MessagePump* previous;
};

}  // namespace zelta::win32
