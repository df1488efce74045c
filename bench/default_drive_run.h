#pragma once
// What the run benchmarks share: the default scenario's PC installed as the machine, a session on
// its supported drive, and a run view with seven ticked items that shows nothing and counts the
// failures and boxes.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "app/run_view.h"
#include "app/startup.h"
#include "drive/atapi_device.h"
#include "platform/platform.h"
#include "platform/sim/scenario.h"

class QuietRunView : public zelta::RunView {
 public:
  void SetStartEnabled(bool) override {}
  void ResetResultImages() override {}
  void SetMessage(const std::string&) override {}
  void StepTo(int) override {}
  void SetMarkerShown(bool) override {}
  void ItemStarted(int) override {}
  void ItemFinished(int, const zelta::ItemReport& report) override {
    failed += report.passed ? 0 : 1;
  }
  void RefreshTestPanel() override {}
  void RunCompleted() override {}
  bool IsItemTicked(int) override { return true; }
  void ShowError(const std::string&) override { ++errors; }
  void ShowWarning(const std::string&) override {}
  void ShowInfo(const std::string&) override {}

  int failed = 0;
  int errors = 0;
};

// Members in this order: the session goes before the machine it was opened on.
struct DefaultDriveSession {
  explicit DefaultDriveSession(zelta::sim::ClockMode clock)
      : pc(Pc(clock)), installed(*pc), device([](const char*) {}) {}

  // False, with the benchmark told why, when the drive cannot be selected.
  bool Select(benchmark::State& state) {
    const int index = zelta::DefaultDriveIndex(device);
    if (index >= 0 && device.SelectDrive(static_cast<std::int16_t>(index))) return true;
    state.SkipWithError("the default scenario holds no supported drive");
    return false;
  }

  static std::unique_ptr<zelta::sim::SimPc> Pc(zelta::sim::ClockMode clock) {
    zelta::sim::ScenarioOptions options;
    options.clock = clock;
    return zelta::sim::DefaultScenario(options);
  }

  std::unique_ptr<zelta::sim::SimPc> pc;
  zelta::ScopedPlatform installed;
  zelta::AtapiDevice device;
};
