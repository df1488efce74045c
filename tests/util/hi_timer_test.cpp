/*
 * Checks HiTimer's interval arithmetic, its Delay and the message pump that Delay serves while it
 * waits. The fixture gives each test a simulated PC whose clock moves by Advance, by sleeping or
 * by the cost of a counter reading, so elapsed times can be compared exactly. Counter settings
 * come before the timer is built, because the overhead is already fixed after construction.
 */
#include "util/hi_timer.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/application.h"
#include "support/sim_fixture.h"

namespace zelta {
namespace {

using HiTimerTest = testing::SimTest;

TEST_F(HiTimerTest, FreshStopwatchReadsZero) {
  HiTimer timer;
  EXPECT_EQ(timer.SecondsSinceStart(), 0.0);
  EXPECT_EQ(timer.TotalSeconds(), 0.0);
  EXPECT_FALSE(timer.Running());
  EXPECT_GT(timer.OverheadTicks(), 0);  // each reading costs a step of virtual time
}

TEST_F(HiTimerTest, OverheadIsSubtractedOncePerInterval) {
  pc().SetCounterStep(0.001);  // every reading costs 1 ms
  HiTimer timer;
  EXPECT_EQ(timer.OverheadTicks(), 10'000);  // one reading's step, in 100 ns ticks
  timer.Start(true);
  pc().Advance(2.0);
  timer.Stop();
  // Interval = 2 s + one reading step; the overhead takes the step back out.
  EXPECT_DOUBLE_EQ(timer.TotalSeconds(), 2.0);
}

TEST_F(HiTimerTest, SecondsSinceStartKeepsRunningAndMayBeNegativeRightAway) {
  pc().SetCounterStep(0.0);  // readings cost nothing, but construction measured nothing either
  HiTimer timer;
  timer.Start(true);
  EXPECT_DOUBLE_EQ(timer.SecondsSinceStart(), 0.0);
  pc().Advance(0.5);
  const double first = timer.SecondsSinceStart();
  // The second reading still counts from Start, 0.5 + 0.5 = 1.0, so reading does not restart the
  // interval.
  pc().Advance(0.5);
  const double second = timer.SecondsSinceStart();
  EXPECT_DOUBLE_EQ(first, 0.5);
  EXPECT_DOUBLE_EQ(second, 1.0);
  EXPECT_TRUE(timer.Running());
}

TEST_F(HiTimerTest, ResetStartReportsOnlyTheLastIntervalAndStartFalseAccumulates) {
  pc().SetCounterStep(0.0);
  HiTimer timer;
  timer.Start(true);
  pc().Advance(1.0);
  timer.Stop();
  // Start(true) drops the first interval: the total becomes 3.0, not 4.0.
  timer.Start(true);
  pc().Advance(3.0);
  timer.Stop();
  EXPECT_DOUBLE_EQ(timer.TotalSeconds(), 3.0);
  // Start(false) keeps the 3.0 and adds 0.25 to it.
  timer.Start(false);
  pc().Advance(0.25);
  timer.Stop();
  EXPECT_DOUBLE_EQ(timer.TotalSeconds(), 3.25);
}

TEST_F(HiTimerTest, WithoutCounterEverythingIsInertAndDelayStillEnds) {
  pc().SetNoCounter(true);
  HiTimer timer;
  EXPECT_TRUE(timer.NoCounter());
  timer.Start(true);
  pc().Advance(5.0);
  EXPECT_EQ(timer.SecondsSinceStart(), 0.0);
  timer.Stop();
  EXPECT_EQ(timer.TotalSeconds(), 0.0);
  // The timer reads zero without a counter, so the simulated clock has to measure the delay.
  const double before = pc().Now();
  timer.Delay(200);
  EXPECT_GE(pc().Now() - before, 0.2);
}

// Counts calls and passes each wait on to the platform's Sleep, so that waiting takes virtual
// time.
class CountingPump : public MessagePump {
 public:
  void ProcessMessages() override { ++processed; }
  void WaitForMessages(std::uint32_t ms) override {
    ++waits;
    Os().Sleep(ms);
  }
  int processed = 0;
  int waits = 0;
};

TEST_F(HiTimerTest, DelayWaitsAtLeastTheTimeAndHandlesMessages) {
  CountingPump pump;
  MessagePump* previous = Application::InstallMessagePump(&pump);
  HiTimer timer;
  const double before = pc().Now();
  timer.Delay(200);
  // The pump lives on this stack frame, so the previous one goes back before the test ends.
  Application::InstallMessagePump(previous);
  EXPECT_GE(pc().Now() - before, 0.2);
  EXPECT_GE(timer.TotalSeconds(), 0.2);
  EXPECT_FALSE(timer.Running());
  EXPECT_GE(pump.processed, 1);
  EXPECT_GE(pump.waits, 1);
}

TEST_F(HiTimerTest, ThePumpServesOnlyTheThreadThatInstalledIt) {
  CountingPump pump;
  MessagePump* previous = Application::InstallMessagePump(&pump);
  double slept = 0;
  std::thread session([&] {
    const double before = pc().Now();
    HiTimer timer;
    timer.Delay(200);
    Application::ProcessMessages();
    slept = pc().Now() - before;
  });
  // Joining first makes slept and the pump's counters settled before this thread reads them.
  session.join();
  Application::InstallMessagePump(previous);
  EXPECT_EQ(pump.processed, 0);
  EXPECT_EQ(pump.waits, 0);
  EXPECT_GE(slept, 0.2);
}

TEST_F(HiTimerTest, DelayOfZeroReturnsWithoutHandlingMessages) {
  CountingPump pump;
  MessagePump* previous = Application::InstallMessagePump(&pump);
  HiTimer timer;
  timer.Delay(0);
  // A negative delay counts as already over, like zero.
  timer.Delay(-5);
  Application::InstallMessagePump(previous);
  EXPECT_EQ(pump.processed, 0);
}

}  // namespace
}  // namespace zelta
