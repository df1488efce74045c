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

Platform* InstallPlatform(Platform* platform) {
  return installed.exchange(platform, std::memory_order_acq_rel);
}

}  // namespace zelta
