#include "app/window_logic.h"

#include <cstdio>
#include <filesystem>
#include <optional>
#include <system_error>

#include "app/bench/log_path.h"
#include "app/failure_reason.h"
#include "app/feature_walk.h"
#include "app/operator_boxes.h"
#include "app/record/history.h"
#include "app/record/run_evidence.h"
#include "app/run_view.h"
#include "app/self_test_run.h"
#include "app/session_opener.h"
#include "app/startup.h"
#include "app/test_log.h"
#include "drive/atapi_device.h"
#include "drive/drive_identity.h"
#include "platform/application.h"
#include "platform/platform.h"
#include "platform/state_place.h"

namespace zelta {

namespace {

constexpr char kFoundPrefix[] = "Found : ";
constexpr std::uint32_t kSupportedDriveShownMs = 3000;
constexpr std::uint32_t kDriveShownMs = 300;

// ArrangeControls' margins: the list's corner, the gap below it, and what the frame and the
// bottom row take from the outer size.
constexpr int kMargin = 5;
constexpr int kPanelWidthAllowance = 20;
constexpr int kPanelHeightAllowance = 35;

std::string PathDoesNotExist(const std::string& name) {
  return name + "\nPath does not exist.\nCheck the path and try again.";
}

std::string CreateTheFile(const std::string& name) {
  return name + "\nThis file does not exist.\nCreate the file?";
}

std::string PathTooLong(const std::string& name) {
  return name + "\nThis path is longer than " + std::to_string(kMaxLogPathLength) +
         " characters and could not be found again at the next start.\n"
         "Choose a shorter path; the log file stays as it was.";
}

bool FolderExists(const std::string& name) {
  std::filesystem::path folder = std::filesystem::path(name).parent_path();
  if (folder.empty()) folder = ".";
  std::error_code error;
  return std::filesystem::is_directory(folder, error);
}

bool FileExists(const std::string& name) {
  std::error_code error;
  return std::filesystem::exists(std::filesystem::path(name), error);
}

}  // namespace

// The run's events shown with the window's controls, and the boxes from the window logic.
class WindowLogic::RunSide : public RunView {
 public:
  explicit RunSide(WindowLogic& logic) : logic(logic), view(logic.view) {}

  void SetStartEnabled(bool enabled) override { logic.SetStartEnabled(enabled); }
  void ResetResultImages() override { logic.ResetResultImages(); }
  void SetMessage(const std::string& text) override { view.SetMessage(text); }
  void StepTo(int itemIndex) override { view.PlaceMarkerBeside(itemIndex); }
  void SetMarkerShown(bool shown) override { view.SetMarkerShown(shown); }
  void ItemStarted(int itemIndex) override {
    const SelfTestItem& item = ItemAt(itemIndex);
    view.SetItemLabelsVisible(true);
    view.SetItemLabels(item.caption, item.hint);
  }
  void ItemFinished(int itemIndex, const ItemReport& report) override {
    if (report.passed) {
      view.SetIndicator(itemIndex, WindowView::Indicator::Pass, WindowView::Lamp::Green);
    } else {
      view.SetIndicator(itemIndex, WindowView::Indicator::Fail, WindowView::Lamp::Red);
      // The reason goes with the red lamp; a tray failure lights none, its box says why.
      view.SetIndicatorReason(itemIndex, report.reason ? ReasonText(*report.reason) : "");
    }
  }
  void RefreshTestPanel() override { logic.RefreshTestPanel(); }
  void RunCompleted() override { view.SetItemLabelsVisible(false); }
  bool IsItemTicked(int itemIndex) override { return view.IsItemTicked(itemIndex); }
  void ShowError(const std::string& text) override { logic.ShowError(text); }
  void ShowWarning(const std::string& text) override { logic.ShowWarning(text); }
  void ShowInfo(const std::string& text) override { logic.ShowInfo(text); }
  bool StopRequested() override { return logic.endRequested; }

 private:
  WindowLogic& logic;
  WindowView& view;
};

WindowLogic::WindowLogic(WindowView& view) : view(view) {}

WindowLogic::~WindowLogic() {
  FormDestroy();
}

// ---- Start-up -----------------------------------------------------------------------------------

bool WindowLogic::Startup(CommandObserver* trace) {
  view.ShowSplash();
  splashShown = true;
  Application::ProcessMessages();

  view.SetTitle(WindowTitle());
  Application::SetTag(kAspiApplicationTag);

  itemSupported.fill(false);
  device.reset();
  if (const std::optional<std::string> stored = ReadLogPathSetting(osInfo)) {
    logPath = *stored;
    // A path that a scenario file brought along names a real file all the same: the operator
    // ticks Save Log for it, or chooses another.
    view.SetSaveLogTicked(Os().SettingIsOperators(kLogPathValue));
  }

  // The drive search calls back into this logic before the session exists.
  device =
      OpenDriveSession([this](const char* identification) { OnDriveFound(identification); }, trace);
  if (device == nullptr) {
    FailStartup(kNoDriveMessage);
    return false;
  }
  if (device->GetDriveCount() == 0) {
    std::string message = kNoDriveMessage;
    if (const std::string advice = Os().DriveAccessAdvice(); !advice.empty()) {
      message += "\n" + advice;
    }
    FailStartup(message);
    return false;
  }
  if (!supportedDriveFound) {
    FailStartup(kUnsupportedDriveMessage);
    return false;
  }

  FillDriveList();
  cboDrivesChange();
  ArrangeControls();
  cboDrivesChange();
  view.ShowLogFolderIcon();
  view.SetItemLabelsVisible(false);

  try {
    view.CloseSplash();
  } catch (...) {
  }
  splashShown = false;
  // Drives that come or go from now on are noticed (DrivesMayHaveChanged).
  driveWatch = Os().WatchDrives();
  return true;
}

void WindowLogic::FailStartup(const std::string& message) {
  startupFailed = true;
  msgFontColour = WindowView::Colour::Maroon;
  ShowError(message);
  // The splash stays until the program ends; the main window is never shown.
  view.EndStartup();
}

void WindowLogic::FillDriveList() {
  const std::uint16_t count = device->GetDriveCount();
  for (std::uint16_t i = 0; i < count; ++i) {
    const DriveInfo* info = device->GetDriveInfo(i);
    view.AddDriveLine(info != nullptr ? FormatDriveLine(*info) : std::string());
  }
  view.SelectDriveLine(DefaultDriveIndex(*device));
}

void WindowLogic::OnDriveFound(const char* identification) {
  if (identification == nullptr || rereading) return;
  char text[64];
  std::snprintf(text, sizeof text, "%24s", identification);
  const std::string s = text;
  if (s == kSupportedIdentification) {
    if (splashShown) view.SetSplashStatus(kFoundPrefix + s, WindowView::Colour::Blue);
    Application::ProcessMessages();
    supportedDriveFound = true;
    Os().Sleep(kSupportedDriveShownMs);
  } else if (splashShown) {
    view.SetSplashStatus(s, WindowView::Colour::Gray);
  }
  Application::ProcessMessages();
  Os().Sleep(kDriveShownMs);
}

void WindowLogic::FormDestroy() {
  try {
    device.reset();
  } catch (...) {
  }
}

// ---- Layout -------------------------------------------------------------------------------------

void WindowLogic::ArrangeControls() {
  const WindowView::Size outer = view.OuterSize();
  arrangedOuterSize = outer;
  view.PlaceDriveList(kMargin, kMargin);
  const int top = kMargin + view.DriveListHeight() + kMargin;
  view.PlaceTestPanel(kMargin, top, outer.width - kPanelWidthAllowance,
                      outer.height - top - kPanelHeightAllowance);
}

void WindowLogic::FormResize() {
  ArrangeControls();
}

void WindowLogic::FrameMayHaveChanged() {
  if (!(view.OuterSize() == arrangedOuterSize)) FormResize();
}

// ---- Drive selection and the offered items ------------------------------------------------------

bool WindowLogic::ItemSupported(int itemIndex) const {
  return itemIndex >= 0 && itemIndex < kItemCount && itemSupported[itemIndex];
}

void WindowLogic::cboDrivesChange() {
  if (running) {
    // The run is using the current drive: the list goes back to it.
    if (device != nullptr) view.SelectDriveLine(device->CurrentDriveIndex());
    return;
  }
  // The messages handled meanwhile must not read the drive list again under this handler.
  changingDrive = true;
  itemSupported.fill(false);
  for (int n = 0; n < kItemCount; ++n) chkItemClick(n);
  if (device != nullptr) {
    device->SelectDrive(static_cast<std::int16_t>(view.SelectedDriveLine()));
  }
  ResetResultImages();
  DiscoverTestItems();
  view.SetMessage(DriveStatus());
  changingDrive = false;
}

void WindowLogic::DiscoverTestItems() {
  if (device == nullptr) return;
  ResetResultImages();
  SetAllItems(false);
  SetStartEnabled(false);
  const SelfTestFeature feature = ReadSelfTestFeature(*device);
  if (!feature.found) return;
  for (int n = 0; n < kItemCount; ++n) {
    if (!feature.offered[n]) continue;
    view.SetItemColour(n, WindowView::Colour::Navy);
    view.SetItemEnabled(n, true);
    view.SetItemTicked(n, true);
    itemSupported[n] = true;
    for (int m = 0; m < kItemCount; ++m) chkItemClick(m);
  }
  SetStartEnabled(true);
}

void WindowLogic::SetAllItems(bool value) {
  for (int n = 0; n < kItemCount; ++n) {
    view.SetItemEnabled(n, value);
    view.SetItemTicked(n, value);
    // Setting a tick raises the box's click handler.
    chkItemClick(n);
  }
}

void WindowLogic::ResetResultImages() {
  for (int n = 0; n < kItemCount; ++n) {
    view.SetIndicator(n, WindowView::Indicator::Pass, WindowView::Lamp::Grey);
    view.SetIndicator(n, WindowView::Indicator::Fail, WindowView::Lamp::Grey);
    view.SetIndicatorReason(n, "");
  }
  RefreshTestPanel();
}

void WindowLogic::RefreshTestPanel() {
  view.SetTestPanelVisible(false);
  Application::ProcessMessages();
  view.SetTestPanelVisible(true);
}

void WindowLogic::chkItemClick(int itemIndex) {
  // The tick always shows whether the drive offers the item.
  if (itemIndex < 0 || itemIndex >= kItemCount) return;
  view.SetItemTicked(itemIndex, itemSupported[itemIndex]);
}

void WindowLogic::chkItem0Click() {
  chkItemClick(0);
}
void WindowLogic::chkItem1Click() {
  chkItemClick(1);
}
void WindowLogic::chkItem2Click() {
  chkItemClick(2);
}
void WindowLogic::chkItem3Click() {
  chkItemClick(3);
}
void WindowLogic::chkItem4Click() {
  chkItemClick(4);
}
void WindowLogic::chkItem5Click() {
  chkItemClick(5);
}
void WindowLogic::chkItem6Click() {
  chkItemClick(6);
}

const char* WindowLogic::DriveStatus() const {
  return startEnabled ? kReadyMessage : kNoFeatureMessage;
}

void WindowLogic::SetStartEnabled(bool enabled) {
  startEnabled = enabled;
  view.SetStartEnabled(enabled);
}

// ---- The run ------------------------------------------------------------------------------------

void WindowLogic::cmdStartTestClick() {
  if (device == nullptr || running) return;
  running = true;
  std::string historyWarning;
  LogWriteDetails logDetails;
  {
    // The guards end with the run, also when a handler inside it throws.
    struct RunningFlag {
      WindowLogic& logic;
      ~RunningFlag() {
        logic.running = false;
        if (logic.closeRequested) logic.view.SetExitPending(false);
      }
    } runningFlag{*this};
    RunSide side(*this);
    SelfTestRun run(*device, side);
    const RunRecord::Clock::time_point startedAt = RunRecord::Clock::now();
    // The log record's box waits until the run is kept: a box may wait long for the operator.
    HeldBoxes logBoxes;
    // The tick and the path as they are when the run completes: a file chosen during the run is
    // the one written to.
    run.Run(
        [this, &logBoxes, &logDetails](const RunResults& results) {
          WriteTestLog({view.SaveLogTicked(), logPath}, results.data(), kItemCount, logBoxes,
                       &logDetails);
        },
        [&](SelfTestRun::Outcome outcome) {
          historyWarning = KeepRun(run, outcome, startedAt);
          logBoxes.ShowOn(side);
        });
  }
  // An unwritable history is said once; the runs and their log records go on as ever.
  if (!historyWarning.empty() && !historyWarned) {
    historyWarned = true;
    ShowWarning(historyWarning);
  }
  // The log's box said only that the file could not be opened; a refusal of the program's own
  // is told with its reason, which the operator could not guess.
  if (logDetails.refused) ShowWarning("The log record was not written: " + logDetails.reason);
  if (const std::string advice = Os().TakeCommandRefusalAdvice(); !advice.empty()) {
    ShowWarning(advice);
  }
  // A close asked for while the run was using the drive takes effect now.
  if (closeRequested) view.CloseWindow();
}

std::string WindowLogic::KeepRun(const SelfTestRun& run, SelfTestRun::Outcome outcome,
                                 RunRecord::Clock::time_point startedAt) {
  const int index = device->CurrentDriveIndex();
  // A press of Start with nothing ticked sent nothing past the readiness wait: nothing to keep.
  if (index < 0 || outcome == SelfTestRun::Outcome::NothingTicked) return {};
  // Once per drive, at the end of its first run.
  auto known = identities.find(index);
  if (known == identities.end()) {
    if (std::optional<DriveIdentity> read = ReadIdentityAtEnd(*device, index, outcome)) {
      known = identities.emplace(index, *read).first;
    }
  }
  const RunRecord record = RecordRun(*device, index, run, outcome, startedAt, EvidenceSettings{},
                                     known != identities.end() ? &known->second : nullptr);
  sessionRuns.push_back(HistoryLineJson(record, HostName()));
  return KeepInHistory(record);
}

// ---- Exit ---------------------------------------------------------------------------------------

void WindowLogic::cmdExitClick() {
  view.CloseWindow();
}

bool WindowLogic::FormCloseQuery() {
  if (running) {
    // The run still uses the drive and the window; the close waits for its end, and Exit says so.
    if (!closeRequested) view.SetExitPending(true);
    closeRequested = true;
    return false;
  }
  return true;
}

void WindowLogic::EndRequested() {
  endRequested = true;
  if (running) {
    closeRequested = true;
    return;
  }
  view.CloseWindow();
}

// ---- Boxes --------------------------------------------------------------------------------------

void WindowLogic::ShowBox(WindowView::BoxKind kind, const std::string& text) {
  view.ShowMessageBox(kind, text, msgFontColour);
}

void WindowLogic::ShowError(const std::string& text) {
  ShowBox(WindowView::BoxKind::Error, text);
}
void WindowLogic::ShowWarning(const std::string& text) {
  ShowBox(WindowView::BoxKind::Warning, text);
}
void WindowLogic::ShowInfo(const std::string& text) {
  ShowBox(WindowView::BoxKind::Information, text);
}

// ---- The log file -------------------------------------------------------------------------------

void WindowLogic::cmdSelectLogDirClick() {
  std::string name = openDialogFileName;
  for (;;) {
    name = view.OpenFileName(kLogFileFilter, name);
    if (name.empty()) return;
    // The folder must exist, and a new file is taken only when the operator agrees.
    if (!view.FileDialogChecksPath() && !FolderExists(name)) {
      ShowWarning(PathDoesNotExist(name));
      continue;
    }
    // The registry read at the next start gives back no more than this: a longer path would be
    // stored and then silently lost.
    if (name.size() > kMaxLogPathLength) {
      ShowWarning(PathTooLong(name));
      return;
    }
    if (!view.FileDialogChecksPath() && !FileExists(name) && !view.AskYesNo(CreateTheFile(name))) {
      continue;
    }
    break;
  }
  openDialogFileName = name;
  osInfo.WriteRegistryString(kSettingsKey, kLogPathValue, name.c_str());
  logPath = name;
  view.SetSaveLogTicked(true);
}

}  // namespace zelta
