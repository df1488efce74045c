// The run and the feature walk against the simulated drive firmware of the scenario files, the
// way a front end strings them together: read the feature, tick what is offered, run.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <ostream>
#include <string>

#include "app/failure_reason.h"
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

// The three ways of telling a unit attention, each on a healthy drive with a disc. Only the drive
// whose Tray In counts the disc it brings back as a medium change fails an item: Spindle Motor's
// request, the first command after the disc became ready, meets the attention, and the reason says
// so. The run sends the same commands on all three.
TEST(UnitAttentionRun, OnlyTheAttentionAfterTrayInFailsAnItemAndItsReasonSaysSo) {
  std::string error;
  sim::ScenarioOptions options;
  options.clock = sim::ClockMode::Virtual;
  std::unique_ptr<sim::SimPc> pc = sim::LoadScenario("unit-attention", &error, options);
  ASSERT_NE(pc, nullptr) << error;
  ScopedPlatform installed(*pc);
  AtapiDevice device([](const char*) {});
  std::vector<std::vector<std::array<std::uint8_t, 12>>> commands;
  for (std::int16_t drive = 0; drive < 3; ++drive) {
    SCOPED_TRACE(drive);
    ASSERT_TRUE(device.SelectDrive(drive));
    FakeRunView view;
    SelfTestRun run(device, view);
    pc->ClearCommandLog();
    EXPECT_EQ(run.Run(), Outcome::Completed);
    commands.emplace_back();
    // The readiness polls vary with the drive's state: the commands between them do not.
    for (const sim::CommandLogEntry& entry : pc->CommandLog()) {
      if (entry.cdb[0] != 0x00) commands.back().push_back(entry.cdb);
    }
    if (drive != 1) {
      EXPECT_EQ(run.Results(), kAllPassed);
      continue;
    }
    EXPECT_EQ(run.Results(), (std::array<std::uint8_t, 7>{1, 1, 1, 1, 1, 1, 0}));
    const std::optional<FailureReason>& reason = run.Reasons()[6];
    ASSERT_TRUE(reason.has_value());
    EXPECT_EQ(reason->step, FailedStep::SelfTestCommand);
    EXPECT_EQ(ReasonText(*reason),
              "The drive reported a unit attention instead of the result: not ready to ready "
              "change, medium may have changed (sense 6/28/00).");
  }
  // Spindle Motor's refused request is not followed by a result read; otherwise the same commands.
  std::vector<std::array<std::uint8_t, 12>> failed = commands[1];
  std::vector<std::array<std::uint8_t, 12>> passed = commands[0];
  ASSERT_EQ(passed.size(), failed.size() + 1);
  EXPECT_EQ(passed, commands[2]);
  EXPECT_EQ(
      std::count_if(failed.begin(), failed.end(), [](const auto& cdb) { return cdb[0] == 0xE6; }),
      13);
}

}  // namespace
}  // namespace zelta::testing
