#pragma once
// Handling pending window messages through Qt's event loop, for the waits of the drive code.

#include "platform/application.h"

namespace zelta {

class QtMessagePump : public MessagePump {
 public:
  void ProcessMessages() override;
  // On a virtual clock: handles what is pending, then lets the clock move on. Otherwise blocks in
  // an event loop that handles events as they come, for at most the given time.
  void WaitForMessages(std::uint32_t milliseconds) override;
};

// Installs a QtMessagePump for the lifetime of a scope.
class ScopedQtMessagePump {
 public:
  ScopedQtMessagePump() : previous_(Application::InstallMessagePump(&pump_)) {}
  ScopedQtMessagePump(const ScopedQtMessagePump&) = delete;
  ScopedQtMessagePump& operator=(const ScopedQtMessagePump&) = delete;
  ~ScopedQtMessagePump() { Application::InstallMessagePump(previous_); }

 private:
  QtMessagePump pump_;
  MessagePump* previous_;
};

}  // namespace zelta
