/*
 * Keeps the application tag and the installed message pump in atomics, and sends message calls to
 * the pump only on the thread that installed it.
 */
#include "platform/application.h"

#include <atomic>
#include <thread>

#include "platform/platform.h"

namespace zelta::Application {

namespace {
std::atomic<std::int32_t> tag{0};
std::atomic<MessagePump*> pump{nullptr};
std::atomic<std::thread::id> pumpThread{};

MessagePump* PumpOfThisThread() {
  MessagePump* current = pump.load();
  if (current == nullptr || pumpThread.load() != std::this_thread::get_id()) return nullptr;
  return current;
}
}  // namespace

std::int32_t Tag() {
  return tag.load();
}
void SetTag(std::int32_t value) {
  tag.store(value);
}

void ProcessMessages() {
  if (MessagePump* current = PumpOfThisThread(); current != nullptr) current->ProcessMessages();
}

void WaitForMessages(std::uint32_t milliseconds) {
  if (MessagePump* current = PumpOfThisThread(); current != nullptr) {
    current->WaitForMessages(milliseconds);
  } else {
    Os().Sleep(milliseconds);
  }
}

MessagePump* InstallMessagePump(MessagePump* next) {
  // The thread goes in before the pump, so that nobody who loads the new pump compares against the
  // id of an earlier owner.
  pumpThread.store(std::this_thread::get_id());
  return pump.exchange(next);
}

}  // namespace zelta::Application
