#pragma once
// Stopwatch over the high-resolution performance counter. Every interval is reduced by the cost of
// one back-to-back pair of readings, measured once at construction.

#include <cstdint>

namespace zelta {

class HiTimer {
 public:
  HiTimer();

  void Start(bool reset);
  void Stop();
  void Reset();
  double SecondsSinceStart();
  double TotalSeconds() const;
  // Waits at least the given time while the application handles its messages.
  void Delay(double milliseconds);

  bool NoCounter() const { return noCounter; }
  bool Running() const { return startCount != 0; }
  std::int64_t Frequency() const { return frequency; }
  std::int64_t OverheadTicks() const { return overheadTicks; }

 private:
  std::int64_t ReadCounter();

  std::int64_t frequency = 0;
  std::int64_t startCount = 0;
  std::int64_t lastCount = 0;
  std::int64_t accumulatedTicks = 0;
  std::int64_t overheadTicks = 0;
  bool noCounter = false;
};

}  // namespace zelta
