#include "views/cli/watched_run.h"

#include "app/feature_walk.h"
#include "drive/atapi_device.h"
#include "drive/command_trace.h"
#include "platform/platform.h"
#include "views/cli/console.h"
#include "views/cli/exit_codes.h"
#include "views/cli/item_discovery.h"
#include "views/cli/run_cycles.h"
#include "views/cli/run_evidence.h"
#include "views/cli/run_report.h"

namespace zelta::cli {

namespace {

using Outcome = SelfTestRun::Outcome;

// Stops the run when the drive is gone: its last command failed the way a command to a device
// that was taken out fails.
class WatchedRunView : public TerminalView {
 public:
  WatchedRunView(TerminalSettings settings, const AtapiDevice& device, bool* gone)
      : TerminalView(std::move(settings)), device_(device), gone_(gone) {}

  bool StopRequested() override {
    const CommandResult& last = device_.LastResult();
    if (last.status == 0 && Os().IsDeviceGoneError(last.systemError)) *gone_ = true;
    return *gone_ || TerminalView::StopRequested();
  }

 private:
  const AtapiDevice& device_;
  bool* gone_;
};

}  // namespace

WatchedRun::WatchedRun(const AtapiDevice& scout, int index, std::string label, TraceWriter* trace)
    : device_(std::make_unique<AtapiDevice>(scout, trace)),
      index_(index),
      label_(std::move(label)) {}

WatchedRun::~WatchedRun() {
  Join();
}

void WatchedRun::Join() {
  if (thread_.joinable()) thread_.join();
}

void WatchedRun::Say(std::FILE* stream, const std::string& text) const {
  WriteLine(stream, label_ + " " + text);
}

void WatchedRun::Start(const TerminalSettings& settings, const LogTarget& log,
                       const Options& options) {
  const SelfTestFeature feature = DiscoverItems(*device_, index_);
  // The run's own time line starts once its drive is current.
  const std::int64_t origin = Os().SessionThreadOrigin();
  thread_ = std::thread(
      [this, settings, log, &options, found = feature.found, offered = feature.offered, origin] {
        {
          ScopedSessionThread ownTime(origin);
          Test(settings, log, options, found, offered);
        }
        finished_.store(true);
      });
}

void WatchedRun::Test(const TerminalSettings& common, const LogTarget& log, const Options& options,
                      bool found, const std::array<bool, kItemCount>& offered) {
  const CliEvidence evidence = EvidenceFrom(options);
  // A drive that comes and goes has no lasting place in a list.
  const auto refused = [&](const char* ended) {
    RunRecord record = RecordRefusal(ended, device_.get(), index_, evidence.settings);
    record.lastingIndex = false;
    result = RunJson(record);
    exitCode = kExitNotMade;
  };
  if (!found) {
    Say(common.errors, kNoFeatureMessage);
    refused("no-feature");
    return;
  }
  TerminalSettings settings = common;
  if (std::string missing; !TickedItems(offered, options, &settings.ticked, &missing)) {
    Say(common.errors, "zelta-cli: the drive does not offer " + missing);
    refused(kNotOfferedEnded);
    return;
  }

  bool gone = false;
  CyclesResult cycles = RunCycles(*device_, index_, settings, log, CyclesOf(options),
                                  evidence.settings, [&](const TerminalSettings& s) {
                                    return std::make_unique<WatchedRunView>(s, *device_, &gone);
                                  });
  cycles.record.lastingIndex = false;
  cycles.record.removed = gone;
  exitCode = cycles.exitCode;
  if (gone) {
    // Not the drive's fault, and not the operator's Ctrl-C: its test was not made.
    exitCode = kExitNotMade;
    Say(common.errors, "The drive was taken out: its run ended as interrupted.");
  } else if (cycles.outcome != Outcome::Stopped) {
    Say(common.progress, "Done: the drive may be taken out.");
  }
  KeepRun(cycles.record, evidence, common.errors);
  result = RunJson(cycles.record);
}

}  // namespace zelta::cli
