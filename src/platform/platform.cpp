/*
 * Holds the process-wide backend pointer, with the native backend used while it is null, and keeps
 * one refused-command error per backend until it is taken.
 */
#include "platform/platform.h"

#include <atomic>

namespace zelta {

namespace {
std::atomic<Platform*> installed{nullptr};
}  // namespace

Platform& Os() {
  Platform* platform = installed.load(std::memory_order_acquire);
  return platform != nullptr ? *platform : NativePlatform();
}

void Platform::NoteRefusedCommand(std::uint32_t lastError) {
  if (lastError == 0 || CommandRefusalAdvice(lastError).empty()) return;
  std::uint32_t none = 0;
  // Stores only over 0, so the first error with advice stays until taken.
  refusedWith_.compare_exchange_strong(none, lastError);
}

std::string Platform::TakeCommandRefusalAdvice() {
  const std::uint32_t lastError = refusedWith_.exchange(0);
  return lastError != 0 ? CommandRefusalAdvice(lastError) : std::string();
}

Platform* InstallPlatform(Platform* platform) {
  return installed.exchange(platform, std::memory_order_acq_rel);
}

}  // namespace zelta
