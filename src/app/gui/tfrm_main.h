#pragma once
// frmMain: the self-test window. Start-up happens in its constructor: splash, drive search, drive
// list, the offered items of the default drive. The run behind Start is the shared SelfTestRun;
// this window is its view.

#include <QColor>
#include <QMetaObject>
#include <QWidget>
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "app/gui/dialogs.h"
#include "app/run_view.h"
#include "app/self_test_items.h"
#include "util/os_info.h"

namespace Ui {
class TfrmMain;
}
class QCheckBox;
class QLabel;

namespace zelta {

class AtapiDevice;
class BalloonHints;
class CommandObserver;
class TfrmSplash;

class TfrmMain : public QWidget, public RunView {
  Q_OBJECT

 public:
  // dialogs answers the boxes and the file chooser (the real ones when null); trace, when given,
  // watches every command of the drive session from its creation on. Neither is owned.
  explicit TfrmMain(Dialogs* dialogs = nullptr, CommandObserver* trace = nullptr,
                    QWidget* parent = nullptr);
  ~TfrmMain() override;
  TfrmMain(const TfrmMain&) = delete;
  TfrmMain& operator=(const TfrmMain&) = delete;

  // Start-up refused to go on (no drive, unsupported drive): the window is not to be shown.
  bool StartupFailed() const { return startupFailed; }
  bool Running() const { return running; }
  AtapiDevice* Device() const { return device.get(); }
  bool ItemSupported(int itemIndex) const;
  TfrmSplash* Splash() const { return splash; }

  // Handlers, named after their control and event.
  void cboDrivesChange();
  void chkItem0Click();
  void chkItem1Click();
  void chkItem2Click();
  void chkItem3Click();
  void chkItem4Click();
  void chkItem5Click();
  void chkItem6Click();
  void cmdStartTestClick();
  void cmdExitClick();
  void cmdSelectLogDirClick();
  void FormResize();
  void FormDestroy();

  void ArrangeControls();
  void DiscoverTestItems();
  void SetAllItems(bool value);

  // RunView.
  void SetStartEnabled(bool enabled) override;
  void ResetResultImages() override;
  void SetMessage(const std::string& text) override;
  bool IsItemTicked(int itemIndex) override;
  int GroupBoxTop(int itemIndex) override;
  int GroupBoxHeight(int itemIndex) override;
  int MarkerHeight() override;
  void SetMarkerTop(int top) override;
  void SetMarkerShown(bool shown) override;
  void SetItemLabelsVisible(bool visible) override;
  void SetItemLabels(const std::string& caption, const std::string& hint) override;
  void SetLamp(int itemIndex, bool passed) override;
  void RefreshTestPanel() override;
  void ShowError(const std::string& text) override;
  void ShowWarning(const std::string& text) override;
  void ShowInfo(const std::string& text) override;
  bool SaveLogTicked() override;
  std::string LogPath() override { return logPath; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend void OnDriveFound(const char* identification);

  bool Startup(CommandObserver* trace);
  void FailStartup(const std::string& message);
  void FillDriveList();
  void ChkItemClick(int itemIndex);
  void Show(Dialogs::Kind kind, const std::string& text);
  template <typename T>
  T* Find(const char* prefix, int itemIndex, const char* suffix = "") const;
  QCheckBox* Item(int itemIndex) const;

  std::unique_ptr<Ui::TfrmMain> ui;
  std::unique_ptr<Dialogs> ownDialogs;
  Dialogs* dialogs;
  BalloonHints* hints = nullptr;

  std::unique_ptr<AtapiDevice> device;
  bool supportedDriveFound = false;
  OSInfo osInfo;
  std::string logPath;
  TfrmSplash* splash = nullptr;
  std::array<bool, kItemCount> itemSupported{};
  std::array<QMetaObject::Connection, kItemCount> itemClickConnections;

  // The message font colour of the boxes (maroon on the start-up failure path).
  QColor msgFontColour;
  // OpenDialog1's name: the last file chosen in this run of the program.
  QString openDialogFileName;
  // The outer size ArrangeControls last worked with: the frame may become known only after the
  // window is shown, without any change of the client size.
  QSize arrangedOuterSize;
  bool startupFailed = false;
  bool running = false;
  bool closeRequested = false;
};

// The main window while it exists; the drive search reaches it through here.
extern TfrmMain* frmMain;

// The discovery callback of the drive session: shows each identified drive on the splash.
void OnDriveFound(const char* identification);

}  // namespace zelta
