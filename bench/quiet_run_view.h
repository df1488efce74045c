#pragma once
// A run view for benchmarks: seven ticked items, everything shown goes nowhere, failures and boxes
// counted.

#include <string>

#include "app/run_view.h"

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
