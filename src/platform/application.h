#pragma once
// The services the program asks of its application framework: the application-wide Tag and
// handling pending window messages. A front end installs its message pump; without one, waiting
// for messages is plain sleeping on the platform's clock.

#include <cstdint>

namespace zelta {

class MessagePump {
 public:
  virtual ~MessagePump() = default;
  // Handles every pending message once and returns.
  virtual void ProcessMessages() = 0;
  // Handles messages as they come for up to the given time; may return early.
  virtual void WaitForMessages(std::uint32_t milliseconds) = 0;
};

namespace Application {

std::int32_t Tag();
void SetTag(std::int32_t tag);

void ProcessMessages();
void WaitForMessages(std::uint32_t milliseconds);

// Installs a pump (not owned) and returns the previous one; null removes it. The pump serves the
// thread that installs it (the window's); on any other thread, such as a drive session's own,
// handling messages does nothing and waiting for them is plain sleeping.
MessagePump* InstallMessagePump(MessagePump* pump);

}  // namespace Application

}  // namespace zelta
