/*
 * Tells the time either from the steady clock or, in virtual mode, from a count of nanoseconds
 * that moves when it is told to. A thread between ThreadStarted and ThreadEnded counts on a lane
 * of its own, while threads without one share virtualNs_. Ending a thread merges its lane into the
 * shared count by taking the later time, so waits that run side by side are not added up.
 */
#include "platform/sim/sim_clock.h"

#include <chrono>
#include <cmath>
#include <thread>

namespace zelta::sim {

struct SimClock::Lane {
  const SimClock* clock = nullptr;
  std::atomic<std::int64_t> ns{0};
};

namespace {

thread_local SimClock::LaneRef threadLane;

std::int64_t SteadyNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

SimClock::SimClock() : realOriginNs_(SteadyNs()) {}

std::atomic<std::int64_t>& SimClock::VirtualClock() const {
  Lane* lane = threadLane.get();
  // A thread has one lane slot for all clocks, so a lane that belongs to another SimClock is
  // passed over.
  return lane != nullptr && lane->clock == this ? lane->ns : virtualNs_;
}

void SimClock::ThreadStarted(std::int64_t origin) {
  auto lane = std::make_shared<Lane>();
  lane->clock = this;
  lane->ns.store(origin);
  threadLane = std::move(lane);
}

void SimClock::ThreadEnded() {
  if (threadLane == nullptr || threadLane->clock != this) return;
  const std::int64_t reached = threadLane->ns.load();
  std::int64_t now = virtualNs_.load();
  // Raises the shared count but never lowers it: with 7 s reached, 5 s becomes 7 s and 9 s stays.
  // A failed exchange reloads now, so the test runs again on the newer value.
  while (now < reached && !virtualNs_.compare_exchange_weak(now, reached)) {
  }
  threadLane.reset();
}

SimClock::LaneRef SimClock::CurrentLane() {
  return threadLane;
}

void SimClock::SetCurrentLane(LaneRef lane) {
  threadLane = std::move(lane);
}

std::int64_t SimClock::NowNs() const {
  if (mode_ == ClockMode::Virtual) return VirtualClock().load();
  // Real time reads one second, not zero, at the moment the clock is built.
  return SteadyNs() - realOriginNs_ + 1'000'000'000;
}

std::int64_t SimClock::ToNs(double seconds) {
  return std::llround(seconds * 1e9);
}

void SimClock::Advance(double seconds) {
  if (mode_ == ClockMode::Virtual && seconds > 0) VirtualClock().fetch_add(ToNs(seconds));
}

void SimClock::AdvanceNs(std::int64_t ns) {
  if (mode_ == ClockMode::Virtual && ns > 0) VirtualClock().fetch_add(ns);
}

void SimClock::PassTime(double seconds) {
  if (seconds <= 0) return;
  if (mode_ == ClockMode::Virtual) {
    Advance(seconds);
  } else {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  }
}

bool SimClock::Frequency(std::int64_t* frequency) const {
  if (frequency == nullptr) return false;
  *frequency = noCounter_ ? 0 : kTicksPerSecond;
  return !noCounter_;
}

bool SimClock::Counter(std::int64_t* count) {
  if (count == nullptr) return false;
  if (noCounter_) {
    *count = 0;
    return false;
  }
  // Reading costs virtual time, so with a positive step a loop that polls the counter sees it
  // move.
  if (mode_ == ClockMode::Virtual) VirtualClock().fetch_add(counterStepNs_);
  *count = NowNs() / (1'000'000'000 / kTicksPerSecond);
  return true;
}

}  // namespace zelta::sim
