#include "platform/application.h"

#include <atomic>

#include "platform/platform.h"

namespace zelta::Application {

namespace {
std::atomic<std::int32_t> tag{0};
std::atomic<MessagePump*> pump{nullptr};
}  // namespace

std::int32_t Tag() {
  return tag.load();
}
void SetTag(std::int32_t value) {
  tag.store(value);
}

void ProcessMessages() {
  if (MessagePump* current = pump.load(); current != nullptr) current->ProcessMessages();
}

void WaitForMessages(std::uint32_t milliseconds) {
  if (MessagePump* current = pump.load(); current != nullptr) {
    current->WaitForMessages(milliseconds);
  } else {
    Os().Sleep(milliseconds);
  }
}

MessagePump* InstallMessagePump(MessagePump* next) {
  return pump.exchange(next);
}

}  // namespace zelta::Application
