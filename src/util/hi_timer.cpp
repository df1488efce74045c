#include "util/hi_timer.h"

#include <cmath>

#include "platform/application.h"
#include "platform/platform.h"

namespace zelta {

namespace {
// Without a counter a delay is measured by the sleeps it makes, in steps this long.
constexpr std::uint32_t kNoCounterStepMs = 10;
}  // namespace

HiTimer::HiTimer() {
  if (!Os().QueryPerformanceFrequency(&frequency) || frequency == 0) {
    frequency = 0;
    noCounter = true;
  } else {
    startCount = ReadCounter();
    lastCount = ReadCounter();
    accumulatedTicks = lastCount - startCount;
    startCount = 0;
    overheadTicks = accumulatedTicks;
  }
  startCount = 0;
  lastCount = 0;
  accumulatedTicks = 0;
}

std::int64_t HiTimer::ReadCounter() {
  std::int64_t count = 0;
  Os().QueryPerformanceCounter(&count);
  return count;
}

void HiTimer::Start(bool reset) {
  if (noCounter) return;
  if (reset) Reset();
  startCount = ReadCounter();
}

void HiTimer::Stop() {
  if (noCounter || startCount == 0) return;  // stopping a stopped watch changes nothing
  lastCount = ReadCounter();
  accumulatedTicks += lastCount - startCount - overheadTicks;
  startCount = 0;
}

void HiTimer::Reset() {
  if (noCounter) return;
  if (startCount != 0) Stop();
  accumulatedTicks = 0;
}

double HiTimer::SecondsSinceStart() {
  if (noCounter || startCount == 0) return 0.0;
  lastCount = ReadCounter();
  return static_cast<double>(lastCount - startCount - overheadTicks) /
         static_cast<double>(frequency);
}

double HiTimer::TotalSeconds() const {
  if (noCounter) return 0.0;
  return static_cast<double>(accumulatedTicks) / static_cast<double>(frequency);
}

void HiTimer::Delay(double milliseconds) {
  if (noCounter) {
    // Nothing to measure with: let the sleeps themselves bound the wait.
    double waited = 0;
    while (waited < milliseconds) {
      Application::ProcessMessages();
      const auto step =
          static_cast<std::uint32_t>(std::ceil(std::fmin(kNoCounterStepMs, milliseconds - waited)));
      Application::WaitForMessages(step);
      waited += step;
    }
    return;
  }
  Start(true);
  for (;;) {
    const double elapsed = SecondsSinceStart() * 1000.0;
    if (elapsed >= milliseconds || milliseconds <= 0) break;
    Application::ProcessMessages();
    // Block for the next message rather than spin, never past the time that is left.
    const double left = milliseconds - SecondsSinceStart() * 1000.0;
    if (left > 0) Application::WaitForMessages(static_cast<std::uint32_t>(std::ceil(left)));
  }
  Stop();
}

}  // namespace zelta
