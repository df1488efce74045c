#pragma once
// frmMain's decisions, once for every window: start-up with the splash, the drive list, the offered
// items and their locked ticks, the run behind Start, the log-file choice, the guards while a run
// uses the drive, and the order of destruction. A window (WindowView) holds widgets only and calls
// the handlers below from its events.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/feature_walk.h"
#include "app/record/run_record.h"
#include "app/self_test_items.h"
#include "app/self_test_run.h"
#include "app/window_view.h"
#include "util/os_info.h"

namespace zelta {

class AtapiDevice;
class CommandObserver;
class DriveWatch;

// The window menu's entry that reads the drive list again.
inline constexpr char kRereadDrivesCaption[] = "Re-read drives";
// The window menu's entry that saves a report of this session's runs, and the kinds it offers:
// the printable report, the runs' certificates (where the build draws PDF).
inline constexpr char kSaveReportCaption[] = "Save report...";
inline constexpr char kHtmlReportFilter[] = "HTML report|*.html";
inline constexpr char kPdfReportFilter[] = "PDF certificates|*.pdf";
inline constexpr char kNoRunToReport[] = "No test has been run yet: there is nothing to report.";
// The status line's first line when the drive list was read again without the selected drive.
inline constexpr char kSelectedDriveRemovedMessage[] = "Selected drive removed !";
// Exit's hint while a close waits for the end of the run.
inline constexpr char kExitAfterRunHint[] = "The program exits when the test is complete";
inline constexpr char kLogFileFilter[] = "Log Files(*.*)|*.*";
// The longest log path that the registry read at start-up gives back whole.
inline constexpr std::size_t kMaxLogPathLength = OSInfo::kRegistryBufferSize - 1;

class WindowLogic {
 public:
  // view is not owned and outlives the logic.
  explicit WindowLogic(WindowView& view);
  ~WindowLogic();
  WindowLogic(const WindowLogic&) = delete;
  WindowLogic& operator=(const WindowLogic&) = delete;

  // The whole start-up (the TfrmMain constructor's work after its controls exist). trace, when
  // given, watches every command from the session's creation on (not owned). False when start-up
  // was refused: the box was shown and the view told to end.
  bool Startup(CommandObserver* trace = nullptr);

  // Handlers, named after their control and event; the window calls them.
  void cboDrivesChange();
  void chkItem0Click();
  void chkItem1Click();
  void chkItem2Click();
  void chkItem3Click();
  void chkItem4Click();
  void chkItem5Click();
  void chkItem6Click();
  // chkItem<itemIndex>Click for a window that wires its rows by index.
  void chkItemClick(int itemIndex);
  void cmdStartTestClick();
  void cmdExitClick();
  void cmdSelectLogDirClick();
  // The window menu's "Re-read drives": the drive list found again, the selection kept on its
  // drive when that is still there (else the start-up choice). Nothing happens during a run.
  void mnuRereadDrivesClick();
  // The window menu's "Save report...": the runs of this session (each press of Start that went
  // past the item check) as a printable HTML report or, where PDF is built, as their certificates
  // in one PDF, into the file the operator names. Nothing happens during a run.
  void mnuSaveReportClick();
  // The window asks now and then (a timer): when drives arrived or left, the list is read again,
  // unless a run is under way.
  void DrivesMayHaveChanged();
  void FormResize();
  // The window's frame may have changed without a change of size (shown, moved): arranges again
  // when the outer size differs from the one last arranged.
  void FrameMayHaveChanged();
  // A close request (Exit, the frame's close button): false while a run uses the drive; the close
  // then takes effect when the run ends.
  bool FormCloseQuery();
  // The system asks the program to end (SIGTERM, a hang-up, the session ending): a run under way
  // stops after the drive command in progress (the tray loaded, its history line kept), then the
  // window closes; without a run it closes at once.
  void EndRequested();
  // Deletes the session (swallowing what that throws). The window calls it first when it is
  // destroyed; the destructor calls it too.
  void FormDestroy();

  void ArrangeControls();
  void DiscoverTestItems();
  void SetAllItems(bool value);
  // All lamps grey, then the test panel repainted.
  void ResetResultImages();
  // TePanel1 hidden, messages handled once, shown again.
  void RefreshTestPanel();
  // The three boxes of the window, in the boxes' current colour.
  void ShowError(const std::string& text);
  void ShowWarning(const std::string& text);
  void ShowInfo(const std::string& text);

  // The drive session's discovery callback: shows each identified drive on the splash.
  void OnDriveFound(const char* identification);

  AtapiDevice* Device() const { return device.get(); }
  bool SupportedDriveFound() const { return supportedDriveFound; }
  bool ItemSupported(int itemIndex) const;
  const std::string& LogPath() const { return logPath; }
  bool StartupFailed() const { return startupFailed; }
  bool Running() const { return running; }
  bool CloseRequested() const { return closeRequested; }
  bool EndWasRequested() const { return endRequested; }
  WindowView::Colour MessageColour() const { return msgFontColour; }

 private:
  void FailStartup(const std::string& message);
  void FillDriveList();
  void ReReadDrives();
  // cmdStartTest, with its state kept for the status text.
  void SetStartEnabled(bool enabled);
  // What the status says of the selected drive: whether it can be tested.
  const char* DriveStatus() const;
  void ShowBox(WindowView::BoxKind kind, const std::string& text);
  // The run's line in the history, with the drive's identity; the warning to show when it could
  // not be kept.
  std::string KeepRun(const SelfTestRun& run, SelfTestRun::Outcome outcome,
                      RunRecord::Clock::time_point startedAt);

  // The run's view: the window's controls, with the boxes and the log path from here.
  class RunSide;
  friend class RunSide;

  WindowView& view;

  std::unique_ptr<AtapiDevice> device;
  bool supportedDriveFound = false;
  OSInfo osInfo;
  std::string logPath;
  std::array<bool, kItemCount> itemSupported{};

  bool startEnabled = false;
  // The colour of the boxes' text (maroon on the refused start-up).
  WindowView::Colour msgFontColour = WindowView::Colour::WindowText;
  // OpenDialog1's name: the last file chosen in this run of the program.
  std::string openDialogFileName;
  // The outer size ArrangeControls last worked with.
  WindowView::Size arrangedOuterSize;
  bool splashShown = false;
  bool startupFailed = false;
  bool running = false;
  bool closeRequested = false;
  bool endRequested = false;
  // Drives coming and going; made on the first look after start-up.
  std::unique_ptr<DriveWatch> driveWatch;
  // The drive search runs again: the splash's pauses are not wanted.
  bool rereading = false;
  bool changingDrive = false;  // cboDrivesChange under way
  // Each drive's identity by index, read after its first run; forgotten when the list is re-read.
  std::map<int, DriveIdentity> identities;
  bool historyWarned = false;
  // This session's runs, as their history lines say them (kept or not), for its report.
  std::vector<nlohmann::json> sessionRuns;
};

}  // namespace zelta
