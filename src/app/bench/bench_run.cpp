#include "app/bench/bench_run.h"

#include <memory>
#include <utility>

#include "app/bench/drive_choice.h"
#include "app/bench/exit_codes.h"
#include "app/bench/run_cycles.h"
#include "app/record/history.h"
#include "app/record/run_evidence.h"
#include "drive/atapi_device.h"
#include "platform/platform.h"

namespace zelta {

namespace {

using Outcome = SelfTestRun::Outcome;
using Stream = DriveRunView::Stream;

// A cycle of a drive that may be taken out: the run stops once the drive is gone, that is once its
// last command failed the way a command to a device that was taken out fails.
class RemovableCycleView : public CycleView {
 public:
  RemovableCycleView(std::unique_ptr<CycleView> shown, const AtapiDevice& device, bool* gone)
      : shown_(std::move(shown)), device_(device), gone_(gone) {}

  bool StopRequested() override {
    const CommandResult& last = device_.LastResult();
    if (last.status == 0 && Os().IsDeviceGoneError(last.systemError)) *gone_ = true;
    return *gone_ || shown_->StopRequested();
  }

  void SetStartEnabled(bool enabled) override { shown_->SetStartEnabled(enabled); }
  void ResetResultImages() override { shown_->ResetResultImages(); }
  void SetMessage(const std::string& text) override { shown_->SetMessage(text); }
  void StepTo(int itemIndex) override { shown_->StepTo(itemIndex); }
  void SetMarkerShown(bool shown) override { shown_->SetMarkerShown(shown); }
  void ItemStarted(int itemIndex) override { shown_->ItemStarted(itemIndex); }
  void ItemFinished(int itemIndex, const ItemReport& report) override {
    shown_->ItemFinished(itemIndex, report);
  }
  void RefreshTestPanel() override { shown_->RefreshTestPanel(); }
  void RunCompleted() override { shown_->RunCompleted(); }
  bool IsItemTicked(int itemIndex) override { return shown_->IsItemTicked(itemIndex); }
  void ShowError(const std::string& text) override { shown_->ShowError(text); }
  void ShowWarning(const std::string& text) override { shown_->ShowWarning(text); }
  void ShowInfo(const std::string& text) override { shown_->ShowInfo(text); }
  void RunEnded(Outcome outcome, const SelfTestRun& run) override {
    shown_->RunEnded(outcome, run);
  }

 private:
  std::unique_ptr<CycleView> shown_;
  const AtapiDevice& device_;
  bool* gone_;
};

class RemovableDriveView : public DriveRunView {
 public:
  RemovableDriveView(DriveRunView& shown, const AtapiDevice& device)
      : shown_(shown), device_(device) {}

  bool Gone() const { return gone_; }

  void Tell(Stream stream, const std::string& text) override { shown_.Tell(stream, text); }
  std::unique_ptr<CycleView> StartCycle(const std::array<bool, kItemCount>& ticked) override {
    return std::make_unique<RemovableCycleView>(shown_.StartCycle(ticked), device_, &gone_);
  }
  void HistoryNotKept(const std::string& warning) override { shown_.HistoryNotKept(warning); }

 private:
  DriveRunView& shown_;
  const AtapiDevice& device_;
  bool gone_ = false;
};

}  // namespace

BenchRun::BenchRun(AtapiDevice& device, int index, BenchRequest request, DrivePlace place,
                   LogTarget log)
    : device_(device),
      index_(index),
      request_(std::move(request)),
      place_(place),
      log_(std::move(log)) {}

void BenchRun::Discover() {
  feature_ = DiscoverItems(device_, index_);
}

DriveRunResult BenchRun::Refuse(DriveRunView& view, const std::string& why, const char* ended) {
  view.Tell(Stream::Errors, why);
  DriveRunResult result;
  result.record = RecordRefusal(ended, request_.recordRefusedDrive ? &device_ : nullptr, index_,
                                request_.evidence);
  result.record.lastingIndex = KeepsItsIndex();
  result.exitCode = kExitNotMade;
  return result;
}

DriveRunResult BenchRun::Run(DriveRunView& view) {
  if (!feature_.found) return Refuse(view, kNoFeatureMessage, "no-feature");
  std::array<bool, kItemCount> ticked{};
  if (std::string missing; !TickedItems(feature_.offered, request_, &ticked, &missing)) {
    return Refuse(view, "zelta-cli: the drive does not offer " + missing, kNotOfferedEnded);
  }

  RemovableDriveView removable(view, device_);
  DriveRunView& shown = place_ == DrivePlace::Watched ? removable : view;
  const CyclesResult cycles =
      RunCycles(device_, index_, ticked, log_, request_.cycles, request_.evidence, shown);

  DriveRunResult result;
  result.record = cycles.record;
  result.record.lastingIndex = KeepsItsIndex();
  result.record.removed = removable.Gone();
  result.exitCode = DriveRunExitCode(cycles.exitCode, removable.Gone());
  const bool stopped = cycles.outcome == Outcome::Stopped;
  if (place_ == DrivePlace::Alone && stopped) {
    view.Tell(Stream::Errors, "Interrupted: the tray was loaded and no log record was written.");
  } else if (place_ == DrivePlace::Watched && removable.Gone()) {
    view.Tell(Stream::Errors, "The drive was taken out: its run ended as interrupted.");
  } else if (place_ == DrivePlace::Watched && !stopped) {
    view.Tell(Stream::Progress, "Done: the drive may be taken out.");
  }

  if (request_.keepHistory) {
    if (const std::string warning = KeepInHistory(result.record); !warning.empty()) {
      view.HistoryNotKept(warning);
    }
  }
  return result;
}

}  // namespace zelta
