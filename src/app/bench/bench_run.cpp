/*
 * Makes one drive's run and settles what is kept of it: the record, the history line, the
 * certificate and the exit code. Discover has to come first, since Run decides from the feature it
 * stored whether to refuse the drive or to tick items, name the drive and hand over to RunCycles.
 * During the cycles two wrapping views stand between the run and the front end; they watch the
 * device's last command and share one CutShort, which Run reads afterwards to word the ending.
 * Refused and completed runs both end in Keep. RefuseBench builds its records without a BenchRun.
 */
#include "app/bench/bench_run.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>

#include "app/bench/drive_catalog.h"
#include "app/bench/drive_choice.h"
#include "app/bench/exit_codes.h"
#include "app/bench/run_cycles.h"
#include "app/record/certificate_files.h"
#include "app/record/history.h"
#include "app/record/run_evidence.h"
#include "drive/atapi_device.h"
#include "drive/command_trace.h"
#include "drive/drive_identity.h"
#include "platform/platform.h"
#include "platform/state_place.h"
#include "util/printable.h"

namespace zelta {

namespace {

using Outcome = SelfTestRun::Outcome;
using Stream = DriveRunView::Stream;

// Why a drive's run was cut short by the drive itself: taken out (its last command failed the way
// a command to a device that was taken out fails), or a command that had no answer in its time.
struct CutShort {
  bool gone = false;
  bool timedOut = false;
  // Set only together with timedOut; a copy, so it still names that command after others have been
  // sent.
  CommandResult timedOutCommand;
};

// A cycle that stops once its drive is gone (when it may be taken out) or stopped answering.
class BenchCycleView : public CycleView {
 public:
  BenchCycleView(std::unique_ptr<CycleView> shown, const AtapiDevice& device, bool removable,
                 CutShort* cut)
      : shown_(std::move(shown)), device_(device), removable_(removable), cut_(cut) {}

  // Looks at the device's latest command whenever the run asks whether to stop. Both findings stay
  // set in the shared CutShort, so from then on this view and that of any later cycle answer true
  // without asking the front end.
  bool StopRequested() override {
    const CommandResult& last = device_.LastResult();
    // A gone error counts only for a drive that may be taken out, and only when the command came
    // back with status 0. For other drives the same error is left to the item's own verdict.
    if (removable_ && last.status == 0 && Os().IsDeviceGoneError(last.systemError)) {
      cut_->gone = true;
    }
    // Only the first time-out is copied, because RecordTimeOut must blame the command that stopped
    // the item and not one sent after it.
    if (last.timedOut && !cut_->timedOut) {
      cut_->timedOut = true;
      cut_->timedOutCommand = last;
    }
    return cut_->gone || cut_->timedOut || shown_->StopRequested();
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
  bool removable_;
  // Points into the BenchDriveView that made this view, which therefore has to outlive the cycle.
  CutShort* cut_;
};

// Wraps every cycle view the front end hands out. The CutShort lives here and not in the cycle's
// view, so that it lasts across cycles and Run can still read it once they are over.
class BenchDriveView : public DriveRunView {
 public:
  BenchDriveView(DriveRunView& shown, const AtapiDevice& device, bool removable)
      : shown_(shown), device_(device), removable_(removable) {}

  const CutShort& Cut() const { return cut_; }

  void Tell(Stream stream, const std::string& text) override { shown_.Tell(stream, text); }
  std::unique_ptr<CycleView> StartCycle(const std::array<bool, kItemCount>& ticked) override {
    return std::make_unique<BenchCycleView>(shown_.StartCycle(ticked), device_, removable_, &cut_);
  }
  void HistoryNotKept(const std::string& warning) override { shown_.HistoryNotKept(warning); }

 private:
  DriveRunView& shown_;
  const AtapiDevice& device_;
  bool removable_;
  CutShort cut_;
};

// The step at which a command that had no answer stopped the item under way.
FailedStep StepOf(const CommandResult& command, int itemIndex) {
  const auto& cdb = command.cdb;
  // Told from the command bytes alone: E6 03 is a result read, E6 with any other second byte a
  // self-test command.
  if (cdb[0] == 0xE6) return cdb[1] == 0x03 ? FailedStep::ResultRead : FailedStep::SelfTestCommand;
  // Any other command is put down to the item's tray preparation: LoadIfOpen gives TrayIn, every
  // other preparation TrayOut.
  const TrayPreparation tray = TrayPreparationOf(ItemAt(itemIndex).testIndex);
  return tray == TrayPreparation::LoadIfOpen ? FailedStep::TrayIn : FailedStep::TrayOut;
}

// A run its drive stopped answering: the item under way (the first ticked one without a verdict)
// carries the time-out, and the run ended so.
void RecordTimeOut(const CommandResult& command, const std::array<bool, kItemCount>& ticked,
                   RunRecord* record) {
  record->ended = kTimedOutEnded;
  // With items 0, 2 and 3 ticked and a verdict only on 0, item 2 gets the reason and item 3 stays
  // as it was. If every ticked item has a verdict, only the ended value changes.
  for (int itemIndex = 0; itemIndex < kItemCount; ++itemIndex) {
    ItemOutcome& item = record->items[static_cast<std::size_t>(itemIndex)];
    if (!ticked[static_cast<std::size_t>(itemIndex)] ||
        item.result != ItemOutcome::Result::NotRun) {
      continue;
    }
    item.reason = ReasonFromCommand(StepOf(command, itemIndex), command);
    return;
  }
}

}  // namespace

std::string DriveHeading(const DriveIdentity& identity) {
  std::string name;
  // Empty parts are skipped together with their space, so a drive with only a product name gets no
  // stray blanks; with all three empty it is called "unnamed".
  for (const std::string* part : {&identity.vendor, &identity.product, &identity.revision}) {
    if (part->empty()) continue;
    if (!name.empty()) name += ' ';
    name += *part;
  }
  return Printable("Drive: " + (name.empty() ? std::string("unnamed") : name) + ", " +
                   (identity.HasSerial() ? "serial " + identity.serial : "no serial number"));
}

std::string TraceFailureText(const TraceWriter& trace) {
  // An error of 0 means the writer has no system error to report, and strerror would then describe
  // a success.
  const int error = trace.FailureError();
  return error != 0 ? std::strerror(error) : "a line could not be written";
}

std::vector<RunRecord> RefuseBench(const DriveCatalog* drives, const std::vector<int>& named,
                                   const char* ended, const BenchRequest& request,
                                   const std::function<void(const std::string&)>& historyNotKept) {
  std::vector<RunRecord> records;
  for (const int index : named) {
    // Without a catalog, or with an index outside the list, there is no drive to describe, so the
    // entry yields no record.
    if (drives == nullptr || index < 0 || index >= drives->Count()) continue;
    records.push_back(RecordRefusal(ended, &drives->TableOf(index), drives->IndexInTable(index),
                                    request.evidence));
    // RecordRefusal was given the index within the drive's table. The record has to name the place
    // in the whole list: the third drive of a second table, behind a full first one of 16, is 2
    // there but 18 here.
    records.back().driveIndex = index;
    if (!request.keepHistory) continue;
    if (const std::string warning = KeepInHistory(records.back()); !warning.empty()) {
      historyNotKept(warning);
    }
  }
  // The caller always gets at least one record. This one names no drive and is not put into the
  // history.
  if (records.empty()) records.push_back(RecordRefusal(ended, nullptr, -1, request.evidence));
  return records;
}

BenchRun::BenchRun(AtapiDevice& device, int index, BenchRequest request, DrivePlace place,
                   LogTarget log, int listIndex)
    : device_(device),
      index_(index),
      listIndex_(listIndex < 0 ? index : listIndex),
      request_(std::move(request)),
      place_(place),
      log_(std::move(log)) {}

void BenchRun::Discover() {
  // Run reads this feature before anything else; without this call it sees only the
  // default-constructed one.
  feature_ = DiscoverItems(device_, index_);
}

// Goes through Keep like a completed run, so a refused drive also gets its trace state, history
// line and certificate.
DriveRunResult BenchRun::Refuse(DriveRunView& view, const std::string& why, const char* ended) {
  view.Tell(Stream::Errors, why);
  DriveRunResult result;
  // Named as discovery found it: nothing more is sent to a refused drive.
  result.record = RecordRefusal(ended, &device_, index_, request_.evidence);
  result.record.lastingIndex = KeepsItsIndex();
  result.exitCode = kExitNotMade;
  Keep(view, result);
  return result;
}

void BenchRun::Keep(DriveRunView& view, DriveRunResult& result) const {
  RunRecord& record = result.record;
  // Until here the record holds the index within the drive's table; a negative one stands for no
  // drive and is left alone.
  if (record.driveIndex >= 0) record.driveIndex = listIndex_;
  // The trace's state goes in before the history line is made, because that line and the
  // certificate are both built from this record.
  if (request_.trace != nullptr) {
    const bool failed = request_.trace->Failed();
    record.trace = WrittenFile{request_.tracePath, failed ? "cannot-write" : "written",
                               failed ? TraceFailureText(*request_.trace) : "", 0};
    if (failed) result.exitCode = WorstExitCode(result.exitCode, kExitNotRecorded);
  }
  if (request_.keepHistory) {
    // A line that could not be kept only warns: the exit code stays, and the certificate is still
    // tried.
    if (const std::string warning = KeepInHistory(record); !warning.empty()) {
      view.HistoryNotKept(warning);
    }
  }
  if (request_.certificates == nullptr) return;
  // Made from the run's history line, as report --certificates makes it.
  std::vector<std::string> written;
  std::string why;
  // The line is built afresh from the record, so a certificate can be written even when the
  // operator left the history out.
  if (request_.certificates->Write(HistoryLineJson(record, HostName()), &written, &why)) {
    result.certificate = written.back();
    view.Tell(Stream::Progress, "Certificate written: " + Printable(result.certificate));
  } else {
    // Evidence the operator asked for and did not get, as a lost log record is.
    view.Tell(Stream::Errors, "Unable to write the certificate " + Printable(why));
    result.exitCode = WorstExitCode(result.exitCode, kExitNotRecorded);
  }
}

DriveRunResult BenchRun::Run(DriveRunView& view) {
  // Both refusals come before the identity is read and any cycle starts.
  if (!feature_.found) return Refuse(view, kNoFeatureMessage, "no-feature");
  std::array<bool, kItemCount> ticked{};
  if (std::string missing; !TickedItems(feature_.offered, request_, &ticked, &missing)) {
    return Refuse(view, "zelta-cli: the drive does not offer " + missing, kNotOfferedEnded);
  }

  // Which drive this is, serial number included, before its run: the operator matches the label
  // on the drive with the line on the screen. With nothing to run nothing more is sent.
  std::optional<DriveIdentity> identity;
  const DriveInfo* info = device_.GetDriveInfo(static_cast<std::uint32_t>(index_));
  // Identity stays empty when the table has no entry for the drive or no item is ticked; RunCycles
  // then gets a null pointer.
  if (info != nullptr && std::find(ticked.begin(), ticked.end(), true) != ticked.end()) {
    identity = ReadDriveIdentity(device_, *info);
    view.Tell(Stream::Progress, DriveHeading(*identity));
  }

  // Only a watched drive counts as removable, so cut.gone can be true for no other place.
  BenchDriveView bench(view, device_, place_ == DrivePlace::Watched);
  const CyclesResult cycles = RunCycles(device_, index_, ticked, log_, request_.cycles,
                                        request_.evidence, bench, identity ? &*identity : nullptr);

  DriveRunResult result;
  result.record = cycles.record;
  result.record.lastingIndex = KeepsItsIndex();
  const CutShort& cut = bench.Cut();
  result.record.removed = cut.gone;
  // Taken from the cycles' code and both cut flags, since the cycles themselves see a cut only as
  // a stop request.
  result.exitCode = DriveRunExitCode(cycles.exitCode, cut.gone, cut.timedOut);
  const bool stopped = cycles.outcome == Outcome::Stopped;
  // Being taken out outranks a time-out: if both were seen, no item is given the time-out and the
  // watched drive gets the message about its removal.
  if (cut.timedOut && !cut.gone) {
    RecordTimeOut(cut.timedOutCommand, ticked, &result.record);
    view.Tell(Stream::Errors, "zelta-cli: the drive did not answer within " +
                                  std::to_string(device_.CommandTimeout()) +
                                  " s (--command-timeout): its run ended.");
  } else if (place_ == DrivePlace::Alone && stopped) {
    view.Tell(Stream::Errors, "Interrupted: the tray was loaded and no log record was written.");
  } else if (place_ == DrivePlace::Watched && cut.gone) {
    view.Tell(Stream::Errors, "The drive was taken out: its run ended as interrupted.");
  } else if (place_ == DrivePlace::Watched && !stopped) {
    // Reached only when a watched drive's cycles ended without a stop. A watched drive stopped by
    // the operator, or a stopped one among several, gets no closing line here.
    view.Tell(Stream::Progress, "Done: the drive may be taken out.");
  }

  // Last, because the history line must carry the removal flag and the time-out reason set above.
  Keep(view, result);
  return result;
}

}  // namespace zelta
