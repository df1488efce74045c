#pragma once
// The Windows window's control IDs and window classes, named after the controls of the design.
// The window and its tests share this header: tests find every control by its ID.

namespace zelta::win32 {

// Window classes of the two windows (their titles change; their classes do not).
inline constexpr char kMainWindowClass[] = "TfrmMain";
inline constexpr char kSplashWindowClass[] = "TfrmSplash";
inline constexpr char kPanelWindowClass[] = "TePanel";
inline constexpr char kMessageWindowClass[] = "TeMsg";
inline constexpr char kBalloonWindowClass[] = "RzBalloonHint";

// The window property that holds the glyph a picture control shows: its ImageList1 index + 1,
// absent (0) when the picture is empty.
inline constexpr char kGlyphProperty[] = "ZeltaGlyph";
// The colour a text is drawn in (a COLORREF + 1), on TeMsg's text.
inline constexpr char kTextColourProperty[] = "ZeltaTextColour";
// How far a fading button has faded towards its hot look: 1 (not at all) to 256 (fully).
inline constexpr char kHoverProperty[] = "ZeltaHover";
// The window menu's "Re-read drives" (a system command: below 0xF000, its low four bits clear),
// and the timer that asks whether drives came or went.
inline constexpr unsigned kRereadDrivesCommand = 0x0110;
// The window menu's "Save report...", beside it.
inline constexpr unsigned kSaveReportCommand = 0x0120;
inline constexpr unsigned kDriveWatchTimer = 1;
inline constexpr unsigned kDriveWatchMs = 1000;

enum ControlId : int {
  // On frmMain.
  IDC_cboDrives = 1001,
  IDC_chkSaveLog = 1002,
  IDC_Image1 = 1003,
  IDC_TePanel1 = 1004,
  // On TePanel1.
  IDC_lblMsg = 1010,
  IDC_lblItem = 1011,
  IDC_lblItemHint = 1012,
  IDC_imgRunFlag = 1013,
  IDC_Image3 = 1014,
  IDC_Image2 = 1015,
  IDC_cmdStartTest = 1016,
  IDC_cmdExit = 1017,
  // Item rows N = 0..6: add N.
  IDC_gbox0 = 1100,
  IDC_resultBox0 = 1110,  // suiGroupBox2, 16, 18, 20, 21, 24, 26
  IDC_chkItem0 = 1120,
  IDC_imgItem0Pass = 1130,
  IDC_imgItem0Fail = 1140,
  // TeAdvancedLabel1 .. TeAdvancedLabel14: add the number minus one.
  IDC_TeAdvancedLabel1 = 1150,
  // On frmSplash.
  IDC_lblCurStatus = 1201,
  IDC_lblCredits = 1202,
  IDC_lblVersion = 1203,
  // The caption buttons of SeSkinForm1 (and of TeMsg: the window menu and close).
  IDC_btnSystemMenu = 1301,
  IDC_btnRollUp = 1302,
  IDC_btnTray = 1303,
  IDC_btnMinimise = 1304,
  IDC_btnMaximise = 1305,
  IDC_btnClose = 1306,
  // On TeMsg; its buttons are IDOK, or IDYES and IDNO.
  IDC_TeMsgText = 1401,
  IDC_TeMsgIcon = 1402,
};

constexpr int IDC_gbox(int row) {
  return IDC_gbox0 + row;
}
constexpr int IDC_resultBox(int row) {
  return IDC_resultBox0 + row;
}
constexpr int IDC_chkItem(int row) {
  return IDC_chkItem0 + row;
}
constexpr int IDC_imgItemPass(int row) {
  return IDC_imgItem0Pass + row;
}
constexpr int IDC_imgItemFail(int row) {
  return IDC_imgItem0Fail + row;
}

}  // namespace zelta::win32
