#include "views/cli/interrupt.h"

#include <atomic>
#include <csignal>

namespace zelta::cli {

namespace {

std::atomic<bool> requested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the flag is set from a signal handler");

extern "C" void OnInterrupt(int /*signal*/) {
  requested.store(true);
}

}  // namespace

void CatchInterrupt() {
#ifdef _WIN32
  // The Microsoft C library resets the handler to the default on delivery, as wanted here.
  std::signal(SIGINT, OnInterrupt);
#else
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND;  // the second Ctrl-C is not caught
  sigaction(SIGINT, &action, nullptr);
#endif
}

bool InterruptRequested() {
  return requested.load();
}

}  // namespace zelta::cli
