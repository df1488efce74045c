#pragma once
// What the self-test window logic needs from a window: its controls by role and row, the splash,
// the boxes and the file chooser. A window implements this with its toolkit's widgets and decides
// nothing itself: every order, text, timing and enable rule comes from WindowLogic.

#include <string>

namespace zelta {

class WindowView {
 public:
  // Text colours the logic asks for; the window maps them to its palette.
  enum class Colour {
    WindowText,  // the window's normal text colour
    Navy,        // an offered item's caption
    Blue,        // the supported drive on the splash
    Gray,        // any other drive on the splash
    Maroon,      // the boxes of a refused start-up
  };
  enum class BoxKind { Error, Warning, Information };
  // The two indicators of an item row (imgItem<N>Pass, imgItem<N>Fail).
  enum class Indicator { Pass, Fail };
  // The pictures an indicator shows (glyphs 7, 4 and 3 of the image list).
  enum class Lamp { Grey, Green, Red };

  struct Size {
    int width = 0;
    int height = 0;
    friend bool operator==(const Size&, const Size&) = default;
  };

  virtual ~WindowView() = default;

  // ---- Splash (frmSplash) ----
  // Creates and shows the splash; the logic handles pending messages afterwards.
  virtual void ShowSplash() = 0;
  // lblCurStatus: its text and colour.
  virtual void SetSplashStatus(const std::string& text, Colour colour) = 0;
  // Destroys the splash (it may throw; the logic swallows it).
  virtual void CloseSplash() = 0;

  // ---- The main window ----
  virtual void SetTitle(const std::string& title) = 0;
  // Start-up was refused: the window is never to be shown, the program ends once the box is gone
  // (borderless, minimised, the message loop not entered or ended).
  virtual void EndStartup() = 0;
  // Closes the main window (ends the program). The window's own close requests, and this one, are
  // put to WindowLogic::FormCloseQuery first.
  virtual void CloseWindow() = 0;

  // ---- Drive list (cboDrives); position i is drive index i ----
  virtual void AddDriveLine(const std::string& line) = 0;
  // Empties the list (raises no change event).
  virtual void ClearDriveLines() = 0;
  // Selecting by program raises no change event.
  virtual void SelectDriveLine(int index) = 0;
  virtual int SelectedDriveLine() = 0;
  // The lines were replaced: a list that the operator holds open shows them anew, sized to
  // their number.
  virtual void RedrawOpenDriveList() = 0;

  // ---- Item rows, N = 0..6 (chkItem<N>, imgItem<N>Pass/Fail, gbox<N>) ----
  virtual void SetItemEnabled(int itemIndex, bool enabled) = 0;
  // Sets the tick without raising the click handler (the logic runs it itself where the
  // framework would).
  virtual void SetItemTicked(int itemIndex, bool ticked) = 0;
  virtual bool IsItemTicked(int itemIndex) = 0;
  virtual void SetItemColour(int itemIndex, Colour colour) = 0;
  virtual void SetIndicator(int itemIndex, Indicator indicator, Lamp lamp) = 0;
  // Why the item failed, on its Fail indicator: the red lamp's hint and its accessible
  // description. Empty takes it away.
  virtual void SetIndicatorReason(int itemIndex, const std::string& reason) = 0;

  // ---- Run marker (imgRunFlag), item labels (lblItem, lblItemHint) ----
  // Moves the marker beside the row (item_rows::RunMarkerTop); its Left does not change.
  virtual void PlaceMarkerBeside(int itemIndex) = 0;
  // Glyph 14 drawn into the marker, replacing what it showed (true), or its picture cleared.
  virtual void SetMarkerShown(bool shown) = 0;
  virtual void SetItemLabelsVisible(bool visible) = 0;
  virtual void SetItemLabels(const std::string& caption, const std::string& hint) = 0;

  // ---- Start (cmdStartTest), Exit (cmdExit), status (lblMsg), test panel (TePanel1) ----
  virtual void SetStartEnabled(bool enabled) = 0;
  // A close was asked for during a run and waits for its end (true): Exit greyed, its hint
  // kExitAfterRunHint; false: Exit and its hint as before.
  virtual void SetExitPending(bool pending) = 0;
  virtual void SetMessage(const std::string& text) = 0;
  virtual void SetTestPanelVisible(bool visible) = 0;

  // ---- Save Log (chkSaveLog), folder icon (Image1) ----
  virtual void SetSaveLogTicked(bool ticked) = 0;
  virtual bool SaveLogTicked() = 0;
  // Glyph 13 (the open folder) into Image1.
  virtual void ShowLogFolderIcon() = 0;

  // ---- Layout ----
  // The main window's outer size, frame included (the client size where it has no frame).
  virtual Size OuterSize() = 0;
  virtual void PlaceDriveList(int left, int top) = 0;
  virtual int DriveListHeight() = 0;
  virtual void PlaceTestPanel(int left, int top, int width, int height) = 0;

  // ---- Boxes and dialogs, all modal ----
  // TeMsg: one OK button; returns when it is closed. Texts are in the system's 8-bit encoding.
  virtual void ShowMessageBox(BoxKind kind, const std::string& text, Colour colour) = 0;
  // A yes/no question; true for yes.
  virtual bool AskYesNo(const std::string& text) = 0;
  // OpenDialog1 with the given filter ("description|pattern"), hiding the read-only box and
  // resizable, starting with fileName. Returns the chosen full path in the system's form and
  // encoding, or an empty text when the operator cancels.
  virtual std::string OpenFileName(const std::string& filter, const std::string& fileName) = 0;
  // A dialog to save a file, with the filter's kinds ("description|pattern|description|pattern"),
  // starting with fileName; it asks before an existing file is replaced. Returns the chosen full
  // path in the system's form and encoding, or an empty text when the operator cancels.
  virtual std::string SaveFileName(const std::string& filter, const std::string& fileName) = 0;
  // True when OpenFileName's dialog itself refuses a missing folder and asks before a new file is
  // taken (the Windows dialog with its path-must-exist and create-prompt options); the logic then
  // does not check and ask again.
  virtual bool FileDialogChecksPath() const { return false; }
};

}  // namespace zelta
