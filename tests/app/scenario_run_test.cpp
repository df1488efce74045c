// The run and the feature walk against the simulated drive firmware of the scenario files, the
// way a front end strings them together: read the feature, tick what is offered, run.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <ostream>
#include <string>

#include "app/feature_walk.h"
#include "app/self_test_run.h"
#include "app/startup.h"
#include "drive/atapi_device.h"
#include "fake_run_view.h"
#include "platform/platform.h"
#include "platform/sim/scenario.h"

namespace zelta::testing {
namespace {

using Outcome = SelfTestRun::Outcome;

struct ScenarioCase {
  const char* scenario;
  bool featureFound;
  Outcome outcome;
  std::array<std::uint8_t, 7> results;  // by testIndex
  friend void PrintTo(const ScenarioCase& c, std::ostream* os) { *os << c.scenario; }
};

class ScenarioRunTest : public ::testing::TestWithParam<ScenarioCase> {};

TEST_P(ScenarioRunTest, RunsWhatTheDriveOffers) {
  const ScenarioCase& c = GetParam();
  std::string error;
  sim::ScenarioOptions options;
  options.clock = sim::ClockMode::Virtual;
  std::unique_ptr<sim::SimPc> pc = sim::LoadScenario(c.scenario, &error, options);
  ASSERT_NE(pc, nullptr) << error;
  ScopedPlatform installed(*pc);
  AtapiDevice device([](const char*) {});
  const int index = DefaultDriveIndex(device);
  ASSERT_GE(index, 0);
  ASSERT_TRUE(device.SelectDrive(static_cast<std::int16_t>(index)));

  ASSERT_TRUE(device.GetConfiguration(0, 0, 4096, 0));
  const SelfTestFeature feature = FindSelfTestFeature(device.ReadBuffer(), device.AnswerLength());
  ASSERT_EQ(feature.found, c.featureFound);
  if (!feature.found) return;

  FakeRunView view;
  view.ticked = feature.offered;
  SelfTestRun run(device, view);
  EXPECT_EQ(run.Run(), c.outcome);
  EXPECT_EQ(run.Results(), c.results);
}

constexpr std::array<std::uint8_t, 7> kAllPassed{1, 1, 1, 1, 1, 1, 1};
constexpr std::array<std::uint8_t, 7> kNoneRun{255, 255, 255, 255, 255, 255, 255};

INSTANTIATE_TEST_SUITE_P(
    Scenarios, ScenarioRunTest,
    ::testing::Values(ScenarioCase{"default", true, Outcome::Completed, kAllPassed},
                      ScenarioCase{"failing-item", true, Outcome::Completed, {1, 0, 1, 1, 1, 1, 0}},
                      // Laser's request is refused, so its result is never read: the second
                      // read, lost on the bus, is Controller's.
                      ScenarioCase{
                          "self-test-errors", true, Outcome::Completed, {0, 1, 0, 1, 1, 1, 1}},
                      ScenarioCase{"tray-jam", true, Outcome::TrayOutFailed, kNoneRun},
                      ScenarioCase{"no-feature", false, Outcome::NothingTicked, kNoneRun},
                      ScenarioCase{"lying-drive", false, Outcome::NothingTicked, kNoneRun}),
    [](const ::testing::TestParamInfo<ScenarioCase>& info) {
      std::string name = info.param.scenario;
      for (char& ch : name) {
        if (ch == '-') ch = '_';
      }
      return name;
    });

}  // namespace
}  // namespace zelta::testing
