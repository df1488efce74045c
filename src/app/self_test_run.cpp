/*
 * Walks the seven items in window order and, for each ticked one, readies the tray, lets the drive
 * settle, sends one self-test request and stores the verdict. The view is display and stop switch
 * in one: it is asked for a stop after waits and device calls, and a stop leaves through the same
 * Finish as a failure. A failed test is recorded and the run goes on, while a failed tray step
 * ends it. RunDriveSelfTest leaves its cause in exchangeFailure, which Run copies into the item's
 * report.
 */
#include "app/self_test_run.h"

#include <cmath>

#include "app/run_view.h"
#include "drive/atapi_device.h"
#include "platform/application.h"
#include "util/hi_timer.h"

namespace zelta {

namespace {

constexpr double kBlinkStepMs = 200.0;
constexpr std::uint8_t kPassed = 1;
constexpr std::uint8_t kFailed = 0;
constexpr std::uint8_t kNotRun = 255;
constexpr std::uint8_t kRequestLength = 12;
// The byte of test 0 in request and answer alike; test 6 uses byte 4 + 6 = 10, still inside the
// 12-byte request.
constexpr std::uint32_t kFirstTestFlag = 4;

constexpr char kCompleteMessage[] = "               Test Complete !                              ";
constexpr char kTrayOutFailedError[] = "Error : Tray out failed ! Please check the drive again !";
constexpr char kTrayInFailedError[] = "Error : Tray in failed ! Please check the drive again !";

}  // namespace

SelfTestRun::SelfTestRun(AtapiDevice& device, RunView& view) : device(device), view(view) {}

void SelfTestRun::SetStatus(const char* text) {
  view.SetMessage(text);
  Application::ProcessMessages();
}

SelfTestRun::Outcome SelfTestRun::Run(const RunRecordWriter& writeRecord,
                                      const EndingHandler& ending) {
  // An empty handler becomes null, so Ending never calls an empty function. The pointer refers to
  // the caller's object and is good only while Run is active.
  ending_ = ending ? &ending : nullptr;
  results.fill(kNotRun);
  reasons.fill(std::nullopt);
  itemSeconds.fill(std::nullopt);
  view.SetStartEnabled(false);
  view.ResetResultImages();
  SetStatus("Clear Unit Attention ...");
  device.WaitReady(AtapiDevice::kReadinessLimitSeconds);
  if (view.StopRequested()) return Finish(Outcome::Stopped);

  bool anyTicked = false;
  for (int itemIndex = 0; itemIndex < kItemCount && !anyTicked; ++itemIndex) {
    anyTicked = view.IsItemTicked(itemIndex);
  }
  // This way out skips Finish: no tray load is sent and the marker is left as it was.
  if (!anyTicked) {
    Ending(Outcome::NothingTicked);
    view.ShowError("No test item selected !");
    view.SetMessage(kReadyMessage);
    view.SetStartEnabled(true);
    return Outcome::NothingTicked;
  }

  for (int itemIndex = 0; itemIndex < kItemCount; ++itemIndex) {
    // Results are stored by testIndex, reasons and seconds by itemIndex. Row 4 runs test 5, so its
    // verdict goes to results[5] and its reason to reasons[4].
    const std::int16_t testIndex = ItemAt(itemIndex).testIndex;
    SetStatus("Start testing ...");

    view.StepTo(itemIndex);
    view.SetMarkerShown(false);
    Application::ProcessMessages();

    if (!view.IsItemTicked(itemIndex)) {
      results[static_cast<std::size_t>(testIndex)] = kNotRun;
      continue;
    }

    view.ItemStarted(itemIndex);
    // Started before the blink, the tray step and the settling time, so the reported seconds
    // include all three.
    HiTimer itemTimer;
    itemTimer.Start(true);
    WaitAndBlink(0.5f);
    if (view.StopRequested()) return Finish(Outcome::Stopped);

    if (const Outcome failure = PrepareTray(testIndex); failure != Outcome::Completed) {
      // The answer to the failed eject or load, before the final load replaces it.
      if (failure == Outcome::TrayOutFailed || failure == Outcome::TrayInFailed) {
        // Only the reason is stored: the test itself never ran, so its result stays 255.
        reasons[static_cast<std::size_t>(itemIndex)] = ReasonFromCommand(
            failure == Outcome::TrayOutFailed ? FailedStep::TrayOut : FailedStep::TrayIn,
            device.LastResult());
      }
      return Finish(failure);
    }

    WaitAndBlink(SettleSecondsOf(testIndex));
    if (view.StopRequested()) return Finish(Outcome::Stopped);

    ItemReport report;
    report.passed = RunDriveSelfTest(testIndex);
    // An exchange cut short by the stop (a drive taken out, say) tells nothing about the drive.
    if (view.StopRequested()) return Finish(Outcome::Stopped);
    report.seconds = itemTimer.SecondsSinceStart();
    // May stay empty: a missing buffer fails the test without giving a cause.
    if (!report.passed) report.reason = exchangeFailure;
    results[static_cast<std::size_t>(testIndex)] = report.passed ? kPassed : kFailed;
    reasons[static_cast<std::size_t>(itemIndex)] = report.reason;
    itemSeconds[static_cast<std::size_t>(itemIndex)] = report.seconds;
    view.ItemFinished(itemIndex, report);
    view.RefreshTestPanel();
    if (view.StopRequested()) return Finish(Outcome::Stopped);
  }

  view.RunCompleted();
  if (writeRecord) writeRecord(results);
  // Told here so that the handler runs before the completion box; the second call, inside Finish,
  // then finds a null pointer and does nothing.
  Ending(Outcome::Completed);
  view.ShowInfo(kCompleteMessage);
  view.SetMessage(kReadyMessage);
  return Finish(Outcome::Completed);
}

// Completed here means "carry on with the test", not that the run is over. Each device answer is
// used only after the stop check, because a stop may have cut the query short.
SelfTestRun::Outcome SelfTestRun::PrepareTray(std::int16_t testIndex) {
  switch (TrayPreparationOf(testIndex)) {
    case TrayPreparation::EjectUnlessNoMedium: {
      const bool noMedium = device.IsMediumAbsent();
      if (view.StopRequested()) return Outcome::Stopped;
      if (noMedium) return Outcome::Completed;
      return Eject();
    }
    case TrayPreparation::EjectIfClosed: {
      const bool closed = device.IsTrayClosed();
      if (view.StopRequested()) return Outcome::Stopped;
      if (!closed) return Outcome::Completed;
      return Eject();
    }
    case TrayPreparation::LoadIfOpen: {
      const bool open = device.IsTrayOpen();
      if (view.StopRequested()) return Outcome::Stopped;
      if (!open) return Outcome::Completed;
      SetStatus("Tray in ...");
      const bool loaded = device.LoadTray();
      if (view.StopRequested()) return Outcome::Stopped;
      if (!loaded) return Outcome::TrayInFailed;
      SetStatus("Waiting drive ready ...");
      device.WaitReady(AtapiDevice::kReadinessLimitSeconds);
      if (view.StopRequested()) return Outcome::Stopped;
      return Outcome::Completed;
    }
    case TrayPreparation::None:
      break;
  }
  return Outcome::Completed;
}

SelfTestRun::Outcome SelfTestRun::Eject() {
  SetStatus("Tray out ...");
  const bool ejected = device.EjectTray();
  if (view.StopRequested()) return Outcome::Stopped;
  return ejected ? Outcome::Completed : Outcome::TrayOutFailed;
}

void SelfTestRun::Ending(Outcome outcome) {
  const EndingHandler* ending = ending_;
  // Cleared before the call, so the handler cannot be reached a second time, even from within
  // itself.
  ending_ = nullptr;
  if (ending != nullptr) (*ending)(outcome);
}

SelfTestRun::Outcome SelfTestRun::Finish(Outcome outcome) {
  Ending(outcome);
  if (outcome == Outcome::TrayOutFailed) {
    view.ShowError(kTrayOutFailedError);
    view.SetMessage("Tray out failed !");
  } else if (outcome == Outcome::TrayInFailed) {
    view.ShowError(kTrayInFailedError);
    view.SetMessage("Tray in failed !");
  }
  view.RefreshTestPanel();
  view.SetMarkerShown(false);
  view.SetStartEnabled(true);
  Application::ProcessMessages();
  // Sent for every outcome that comes here, and its success is not looked at: the outcome has
  // already been told.
  device.LoadTray();
  return outcome;
}

// The time is checked only between 200 ms steps, so a wait can overrun by part of a step: 0.5 s
// gives ceil(2.5) = 3 steps, about 600 ms. Zero seconds returns at once with blinkCount 0.
void SelfTestRun::WaitAndBlink(float seconds) {
  HiTimer elapsed;
  HiTimer pacing;
  blinkCount = 0;
  elapsed.Start(true);
  // Without a performance counter the elapsed time reads 0 for ever; the number of 200 ms steps
  // the wait would take then bounds it instead.
  const double maxSteps = std::ceil(static_cast<double>(seconds) * 1000.0 / kBlinkStepMs);
  while (elapsed.SecondsSinceStart() < seconds) {
    if (elapsed.NoCounter() && blinkCount >= maxSteps) break;
    const std::int32_t old = blinkCount++;
    // Even steps show the marker and odd ones hide it, so three steps leave it shown.
    view.SetMarkerShown(old % 2 == 0);
    pacing.Delay(kBlinkStepMs);
    if (view.StopRequested()) break;
  }
}

bool SelfTestRun::RunDriveSelfTest(std::int16_t testIndex) {
  exchangeFailure.reset();
  if (testIndex < 0 || testIndex >= kItemCount) return false;
  const auto flag = kFirstTestFlag + static_cast<std::uint32_t>(testIndex);

  std::uint8_t* request = device.WriteBuffer();
  std::uint8_t* answer = device.ReadBuffer();
  if (request == nullptr || answer == nullptr) return false;
  const std::uint8_t header[4] = {0x00, 0x0A, 0x00, 0x00};
  // All twelve bytes are written, so that whatever the buffer held before, only this test's flag
  // is set.
  for (std::uint32_t i = 0; i < kRequestLength; ++i) request[i] = i < 4 ? header[i] : 0;
  request[flag] = 1;

  if (!device.SendSelfTestRequest(kRequestLength)) {
    // LastResult is read at once, before another command can replace it.
    exchangeFailure = ReasonFromCommand(FailedStep::SelfTestCommand, device.LastResult());
    return false;
  }
  if (!device.ReadSelfTestResult()) {
    exchangeFailure = ReasonFromCommand(FailedStep::ResultRead, device.LastResult());
    return false;
  }
  // Read as far as the command asked, whatever the transport counted: bytes the drive did not
  // send were cleared before the command and read as not passed.
  if (device.AnswerLength() <= flag) {
    exchangeFailure = ShortAnswerReason();
    return false;
  }
  // Only 1 is a pass; any other value fails and is handed on in the reason.
  if (answer[flag] != kPassed) {
    exchangeFailure = VerdictReason(answer[flag]);
    return false;
  }
  return true;
}

}  // namespace zelta
