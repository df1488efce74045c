// The simulated PC's virtual clock moves by whole nanoseconds, the nearest ones.

#include "platform/sim/sim_clock.h"

#include <gtest/gtest.h>

namespace zelta::testing {
namespace {

TEST(SimClockTest, DurationsBecomeTheNearestNanoseconds) {
  // 3e-9 * 1e9 is a hair below 3 in a double; 0.3 s is one in the 32-bit build's arithmetic.
  const struct {
    double seconds;
    std::int64_t ns;
  } cases[] = {{3e-9, 3}, {0.3, 300'000'000}, {1.1, 1'100'000'000}, {4.0, 4'000'000'000}};
  for (const auto& c : cases) {
    sim::SimClock clock;
    const std::int64_t before = clock.NowNs();
    clock.Advance(c.seconds);
    EXPECT_EQ(clock.NowNs() - before, c.ns) << c.seconds;
  }
}

}  // namespace
}  // namespace zelta::testing
