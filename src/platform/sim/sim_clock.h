#pragma once
// The simulated PC's clock: real (interactive use) or virtual (tests), the performance counter read
// from it, and the time lines of session threads. On a virtual clock a thread that runs a session
// of its own (ThreadStarted) gets a line that starts at the origin read before the threads were
// started and moves only with that thread's own counter readings, sleeps and drive work; work done
// on its behalf on another thread moves the same line (CurrentLane, SetCurrentLane). When the
// thread ends, the PC's clock moves on to the latest line.

#include <atomic>
#include <cstdint>
#include <memory>

namespace zelta::sim {

enum class ClockMode { Virtual, Real };

class SimClock {
 public:
  static constexpr std::int64_t kTicksPerSecond = 10'000'000;  // 100 ns ticks, as on most PCs

  // A thread's time line, handed to a thread that works for it.
  struct Lane;
  using LaneRef = std::shared_ptr<Lane>;

  SimClock();
  SimClock(const SimClock&) = delete;
  SimClock& operator=(const SimClock&) = delete;

  void SetMode(ClockMode mode) { mode_ = mode; }
  ClockMode Mode() const { return mode_; }
  void SetNoCounter(bool noCounter) { noCounter_ = noCounter; }
  // Virtual time that each counter reading costs (so that busy waits end).
  void SetCounterStep(double seconds) { counterStepNs_ = ToNs(seconds); }
  // Seconds as whole nanoseconds, rounded: the 32-bit build's x87 arithmetic carries more digits
  // than a double, and cutting them off lost a nanosecond on every 0.3 s.
  static std::int64_t ToNs(double seconds);

  std::int64_t NowNs() const;
  double Now() const { return static_cast<double>(NowNs()) / 1e9; }
  // Lets virtual time pass (no effect on a real clock).
  void Advance(double seconds);
  // Lets exactly this many nanoseconds of virtual time pass (no effect on a real clock).
  void AdvanceNs(std::int64_t ns);
  // Lets time pass: virtual time moves on, real time is slept through.
  void PassTime(double seconds);

  // The performance counter; false (and 0) on a PC without one.
  bool Frequency(std::int64_t* frequency) const;
  bool Counter(std::int64_t* count);

  void ThreadStarted(std::int64_t origin);
  void ThreadEnded();
  static LaneRef CurrentLane();
  static void SetCurrentLane(LaneRef lane);

 private:
  // The clock this thread's time moves: its own line, or the PC's.
  std::atomic<std::int64_t>& VirtualClock() const;

  ClockMode mode_ = ClockMode::Virtual;
  bool noCounter_ = false;
  std::int64_t counterStepNs_ = 1000;
  mutable std::atomic<std::int64_t> virtualNs_{1'000'000'000};
  std::int64_t realOriginNs_ = 0;
};

}  // namespace zelta::sim
