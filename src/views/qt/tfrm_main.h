#pragma once
// frmMain: the self-test window, a view of WindowLogic. Its constructor builds the controls and
// hands over to the logic's start-up; every event goes to the logic's handler of the same name.

#include <QColor>
#include <QWidget>
#include <array>
#include <memory>
#include <string>

#include "app/self_test_items.h"
#include "app/window_logic.h"
#include "app/window_view.h"
#include "views/qt/dialogs.h"

namespace Ui {
class TfrmMain;
}
class QCheckBox;
class QLabel;

namespace zelta {

class BalloonHints;
class CommandObserver;
class SeSkinForm;
class TfrmSplash;

class TfrmMain : public QWidget, public WindowView {
  Q_OBJECT

 public:
  // dialogs answers the boxes and the file chooser (the real ones when null); trace, when given,
  // watches every command of the drive session from its creation on. Neither is owned.
  explicit TfrmMain(Dialogs* dialogs = nullptr, CommandObserver* trace = nullptr,
                    QWidget* parent = nullptr);
  ~TfrmMain() override;
  TfrmMain(const TfrmMain&) = delete;
  TfrmMain& operator=(const TfrmMain&) = delete;

  WindowLogic& Logic() { return *logic; }
  const WindowLogic& Logic() const { return *logic; }
  TfrmSplash* Splash() const { return splash; }
  // SeSkinForm1, the window's own frame.
  SeSkinForm& Skin() const { return *skin; }

  // WindowView.
  void ShowSplash() override;
  void SetSplashStatus(const std::string& text, Colour colour) override;
  void CloseSplash() override;
  void SetTitle(const std::string& title) override;
  void EndStartup() override;
  void CloseWindow() override;
  void AddDriveLine(const std::string& line) override;
  void ClearDriveLines() override;
  void SelectDriveLine(int index) override;
  int SelectedDriveLine() override;
  void RedrawOpenDriveList() override;
  void SetItemEnabled(int itemIndex, bool enabled) override;
  void SetItemTicked(int itemIndex, bool ticked) override;
  bool IsItemTicked(int itemIndex) override;
  void SetItemColour(int itemIndex, Colour colour) override;
  void SetIndicator(int itemIndex, Indicator indicator, Lamp lamp) override;
  void SetIndicatorReason(int itemIndex, const std::string& reason) override;
  void PlaceMarkerBeside(int itemIndex) override;
  void SetMarkerShown(bool shown) override;
  void SetItemLabelsVisible(bool visible) override;
  void SetItemLabels(const std::string& caption, const std::string& hint) override;
  void SetStartEnabled(bool enabled) override;
  void SetExitPending(bool pending) override;
  void SetMessage(const std::string& text) override;
  void SetTestPanelVisible(bool visible) override;
  void SetSaveLogTicked(bool ticked) override;
  bool SaveLogTicked() override;
  void ShowLogFolderIcon() override;
  Size OuterSize() override;
  void PlaceDriveList(int left, int top) override;
  int DriveListHeight() override;
  void PlaceTestPanel(int left, int top, int width, int height) override;
  void ShowMessageBox(BoxKind kind, const std::string& text, Colour colour) override;
  bool AskYesNo(const std::string& text) override;
  std::string OpenFileName(const std::string& filter, const std::string& fileName) override;
  std::string SaveFileName(const std::string& filter, const std::string& fileName) override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QColor ColourOf(Colour colour) const;
  // The rows' group boxes where item_rows puts them.
  void PlaceRows();
  // Accessible names and descriptions, and the keyboard's order.
  void DescribeControls();
  // A lamp says which item it belongs to and whether the item passed, failed or has not run.
  void DescribeRow(int itemIndex);
  void DescribeMarker();

  std::unique_ptr<Ui::TfrmMain> ui;
  std::unique_ptr<Dialogs> ownDialogs;
  Dialogs* dialogs;
  BalloonHints* hints = nullptr;
  SeSkinForm* skin = nullptr;
  QWidget* folderFocusRing = nullptr;
  // The skin's fade has run and the close it held back may now take effect.
  bool closeFaded = false;
  TfrmSplash* splash = nullptr;
  // The rows' controls, found once by name.
  std::array<QCheckBox*, kItemCount> items{};
  std::array<QLabel*, kItemCount> passIndicators{};
  std::array<QLabel*, kItemCount> failIndicators{};
  // Why each item failed, shown on its red lamp.
  std::array<QString, kItemCount> failReasons{};
  std::array<QWidget*, kItemCount> groupBoxes{};
  // The window's own text colour, before any palette change.
  QColor windowText;
  // Exit's hint of the design, while another says that the program ends with the run.
  QString exitHint;
  // Last: built when the controls exist, destroyed (session first) before them.
  std::unique_ptr<WindowLogic> logic;
};

}  // namespace zelta
