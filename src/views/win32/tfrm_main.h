#pragma once
// frmMain on Windows: the controls of the design as Win32 windows, and nothing else. Every decision
// (start-up, drive change, the locked ticks, the run, the log file, closing) is WindowLogic's; this
// class is its view and forwards the controls' events to it. Its frame is its own (SeSkinForm1).

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "app/self_test_items.h"
#include "app/window_logic.h"
#include "app/window_view.h"
#include "artwork.h"
#include "backdrop.h"
#include "balloon_hints.h"
#include "base_window.h"
#include "se_skin_form.h"
#include "te_button.h"
#include "windows_api.h"

namespace zelta {
class CommandObserver;
}

namespace zelta::win32 {

class TfrmMain;
class TfrmSplash;
class Win32MessagePump;

// TePanel1's window: its messages go to the main window's HandlePanel.
class TePanel : public BaseWindow<TePanel> {
 public:
  explicit TePanel(TfrmMain& form) : form(form) {}
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);

 private:
  TfrmMain& form;
};

class TfrmMain final : public BaseWindow<TfrmMain>, public WindowView {
 public:
  enum class Font { Window, DriveList, Label, Bold, BoldUnderline, Count };

  TfrmMain(HINSTANCE instance, Win32MessagePump& pump);
  ~TfrmMain() override;
  TfrmMain(const TfrmMain&) = delete;
  TfrmMain& operator=(const TfrmMain&) = delete;

  static void Register(HINSTANCE instance);
  // One control of the design (tfrm_main_controls.cpp).
  struct ControlEntry;
  // Exit's hint of the design.
  static constexpr char kExitHint[] = "Click here to exit program";

  // The start-up of the window logic; false when it was refused (the window is not to be shown).
  bool Startup(CommandObserver* trace);
  void Show(int showCommand);

  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT HandlePanel(UINT message, WPARAM wParam, LPARAM lParam);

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

 private:
  // A control with its place in design pixels (96 per inch), relative to its parent's client
  // area (for the window's own controls: the area inside the frame).
  struct Control {
    HWND handle = nullptr;
    RECT design{};
    Font font = Font::Window;
    // A check box whose caption must fit its design width.
    bool fitCaption = false;
    // Where the caption is too wide for it in the font at hand: the control's font, narrowed to
    // fit, owned here.
    HFONT narrowed = nullptr;
  };

  // tfrm_main_controls.cpp: the controls from their table, fonts, places, hints, names.
  void CreateControls();
  HWND Add(const ControlEntry& entry, int idOffset, int topOffset, const char* text);
  void AddHints();
  void CreateFonts();
  void PlaceAll();
  void Place(Control& control);
  // The caption's extent in a font.
  int CaptionWidth(HWND control, HFONT font) const;
  Control& Find(int id);
  HWND Item(int id) { return Find(id).handle; }
  void RenderPanel();
  // The names that screen readers read for a row's lamps: which lamp, lit or not, and the result.
  void DescribeRow(int itemIndex);
  void DescribeMarker();

  void OnCommand(int id, int code);
  // Owner-drawn controls: pictures (the background, then their glyph), the row frames, buttons.
  bool OnDrawItem(const DRAWITEMSTRUCT& item, HBRUSH background);
  // Text colours of the panel's controls, on the panel's backdrop.
  LRESULT OnColour(HDC dc, HWND control);
  void SetGlyph(HWND picture, int glyph);
  COLORREF ToColour(Colour colour) const;
  int Scale(int value) const { return MulDiv(value, dpi, 96); }
  int Unscale(int value) const { return MulDiv(value, 96, dpi); }
  // The window's size for the design's client area at the current density, frame included.
  SIZE DesignOuterSize() const;

  HINSTANCE instance;
  Win32MessagePump& pump;
  Artwork artwork;
  int dpi = 96;
  TePanel panelWindow{*this};
  HWND panel = nullptr;
  std::unique_ptr<BalloonHints> hints;
  std::unique_ptr<SeSkinForm> skin;
  std::vector<Control> controls;
  std::array<HFONT, static_cast<int>(Font::Count)> fonts{};
  std::array<COLORREF, kItemCount> itemColours{};
  std::array<std::string, kItemCount> failReasons;  // the red lamps' hints
  std::array<TeButton, 2> buttons;                  // Start, Exit
  HBRUSH windowBrush = nullptr;
  Backdrop panelBackdrop;
  std::unique_ptr<TfrmSplash> splash;
  // The window's WM_SIZE reaches the logic only once it exists.
  bool started = false;
  WindowLogic logic;
};

}  // namespace zelta::win32
