#pragma once
// The self-test run behind the Start button, written once for every front end.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include "app/failure_reason.h"
#include "app/self_test_items.h"

namespace zelta {

class AtapiDevice;
class RunView;

// lblMsg when a drive can be tested and no run is under way.
inline constexpr char kReadyMessage[] = "Ready !";

// By testIndex: 1 passed, 0 failed, 255 not run.
using RunResults = std::array<std::uint8_t, kItemCount>;
// The caller's part at the end of a complete run, before the completion box: its log record.
using RunRecordWriter = std::function<void(const RunResults& results)>;

class SelfTestRun {
 public:
  enum class Outcome { NothingTicked, TrayOutFailed, TrayInFailed, Completed, Stopped };
  // The caller's part once the outcome is known, before the ending shows a box or sends the final
  // tray load: evidence kept then is not lost to a box that waits for the operator. Called once
  // per run, after the log record of a complete run.
  using EndingHandler = std::function<void(Outcome outcome)>;

  SelfTestRun(AtapiDevice& device, RunView& view);

  // The whole run (cmdStartTestClick). writeRecord, when given, is called once when the run
  // completes, and ending (when given) once the run's outcome is known. Stopped: the view asked to
  // stop; the run ended without a record, with the tray loaded.
  Outcome Run(const RunRecordWriter& writeRecord = nullptr, const EndingHandler& ending = nullptr);
  // Waits at least the given time while blinking the marker; a stop request ends it early.
  void WaitAndBlink(float seconds);
  // One self-test exchange; true when the drive reports the test passed. An answer too short to
  // hold the test's byte is a fail.
  bool RunDriveSelfTest(std::int16_t testIndex);

  const RunResults& Results() const { return results; }
  std::int32_t BlinkCount() const { return blinkCount; }
  // By itemIndex: why an item did not pass (its test failed, or its tray step ended the run), and
  // the seconds from the item's start to its verdict; empty where there is nothing to say.
  const std::array<std::optional<FailureReason>, kItemCount>& Reasons() const { return reasons; }
  const std::array<std::optional<double>, kItemCount>& ItemSeconds() const { return itemSeconds; }

 private:
  void SetStatus(const char* text);
  // Completed when the tray is where the test needs it (or was left alone).
  Outcome PrepareTray(std::int16_t testIndex);
  Outcome Eject();
  // The ending of every run that went past the item check.
  Outcome Finish(Outcome outcome);
  // The caller hears of the outcome, once.
  void Ending(Outcome outcome);

  AtapiDevice& device;
  RunView& view;
  RunResults results{};
  std::array<std::optional<FailureReason>, kItemCount> reasons{};
  std::array<std::optional<double>, kItemCount> itemSeconds{};
  // Why the last self-test exchange did not pass.
  std::optional<FailureReason> exchangeFailure;
  std::int32_t blinkCount = 0;
  const EndingHandler* ending_ = nullptr;  // during Run; null once told
};

}  // namespace zelta
