// frmMain as the window logic's view: each method sets or reads the control the logic names.

#include <algorithm>

#include "app/image_list_glyphs.h"
#include "app/item_rows.h"
#include "control_ids.h"
#include "te_msg.h"
#include "tfrm_main.h"
#include "tfrm_splash.h"

namespace zelta::win32 {

using Glyph = ImageListGlyphs;

// ---- Splash and window --------------------------------------------------------------------------

void TfrmMain::ShowSplash() {
  splash = std::make_unique<TfrmSplash>(instance, window, artwork, dpi);
  splash->Show();
}

void TfrmMain::SetSplashStatus(const std::string& text, Colour colour) {
  if (splash != nullptr) splash->SetStatus(text, ToColour(colour));
}

void TfrmMain::CloseSplash() {
  splash.reset();
}

void TfrmMain::SetTitle(const std::string& title) {
  SetWindowTextA(window, title.c_str());
}

void TfrmMain::EndStartup() {
  // The skin goes off; the program ends once the box is gone: WinMain neither shows this window
  // nor runs the loop.
  skin->SetEffects(false);
  skin->SetActive(false);
}

void TfrmMain::CloseWindow() {
  // Asked from inside handlers; the close runs once they have returned.
  PostMessageA(window, WM_CLOSE, 0, 0);
}

// ---- Drive list and item rows -------------------------------------------------------------------

void TfrmMain::ClearDriveLines() {
  SendMessageA(Item(IDC_cboDrives), CB_RESETCONTENT, 0, 0);
}

void TfrmMain::AddDriveLine(const std::string& line) {
  SendMessageA(Item(IDC_cboDrives), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
}

void TfrmMain::SelectDriveLine(int index) {
  SendMessageA(Item(IDC_cboDrives), CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

int TfrmMain::SelectedDriveLine() {
  return static_cast<int>(SendMessageA(Item(IDC_cboDrives), CB_GETCURSEL, 0, 0));
}

void TfrmMain::RedrawOpenDriveList() {
  // The dropped list keeps the size it opened with: dropped again, it fits the lines it holds.
  HWND list = Item(IDC_cboDrives);
  if (SendMessageA(list, CB_GETDROPPEDSTATE, 0, 0) == FALSE) return;
  SendMessageA(list, CB_SHOWDROPDOWN, FALSE, 0);
  SendMessageA(list, CB_SHOWDROPDOWN, TRUE, 0);
}

void TfrmMain::SetItemEnabled(int itemIndex, bool enabled) {
  EnableWindow(Item(IDC_chkItem(itemIndex)), enabled ? TRUE : FALSE);
}

void TfrmMain::SetItemTicked(int itemIndex, bool ticked) {
  // BM_SETCHECK raises no BN_CLICKED.
  SendMessageA(Item(IDC_chkItem(itemIndex)), BM_SETCHECK, ticked ? BST_CHECKED : BST_UNCHECKED, 0);
}

bool TfrmMain::IsItemTicked(int itemIndex) {
  return SendMessageA(Item(IDC_chkItem(itemIndex)), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void TfrmMain::SetItemColour(int itemIndex, Colour colour) {
  itemColours[itemIndex] = ToColour(colour);
  InvalidateRect(Item(IDC_chkItem(itemIndex)), nullptr, TRUE);
}

void TfrmMain::SetIndicator(int itemIndex, Indicator indicator, Lamp lamp) {
  const int id =
      indicator == Indicator::Pass ? IDC_imgItemPass(itemIndex) : IDC_imgItemFail(itemIndex);
  SetGlyph(Item(id), LampGlyph(lamp));
  DescribeRow(itemIndex);
}

void TfrmMain::SetIndicatorReason(int itemIndex, const std::string& reason) {
  failReasons[static_cast<std::size_t>(itemIndex)] = reason;
  hints->Set(Item(IDC_imgItemFail(itemIndex)), reason);
  DescribeRow(itemIndex);
}

// ---- Marker, labels, Start, status, panel, Save Log ---------------------------------------------

void TfrmMain::PlaceMarkerBeside(int itemIndex) {
  Control& marker = Find(IDC_imgRunFlag);
  const int top = item_rows::RunMarkerTop(itemIndex, marker.design.bottom - marker.design.top);
  OffsetRect(&marker.design, 0, top - marker.design.top);
  Place(marker);
  DescribeMarker();
}

void TfrmMain::SetMarkerShown(bool shown) {
  SetGlyph(Item(IDC_imgRunFlag), shown ? Glyph::kBlueDoubleArrow : -1);
  DescribeMarker();
}

void TfrmMain::SetItemLabelsVisible(bool visible) {
  ShowWindow(Item(IDC_lblItem), visible ? SW_SHOWNA : SW_HIDE);
  ShowWindow(Item(IDC_lblItemHint), visible ? SW_SHOWNA : SW_HIDE);
}

void TfrmMain::SetItemLabels(const std::string& caption, const std::string& hint) {
  SetWindowTextA(Item(IDC_lblItem), caption.c_str());
  SetWindowTextA(Item(IDC_lblItemHint), hint.c_str());
}

void TfrmMain::SetStartEnabled(bool enabled) {
  EnableWindow(Item(IDC_cmdStartTest), enabled ? TRUE : FALSE);
}

void TfrmMain::SetExitPending(bool pending) {
  EnableWindow(Item(IDC_cmdExit), pending ? FALSE : TRUE);
  hints->Set(Item(IDC_cmdExit), pending ? kExitAfterRunHint : kExitHint);
}

void TfrmMain::SetMessage(const std::string& text) {
  SetWindowTextA(Item(IDC_lblMsg), text.c_str());
}

void TfrmMain::SetTestPanelVisible(bool visible) {
  // While the window is rolled up the panel stays folded away.
  if (visible && skin->RolledUp()) return;
  ShowWindow(panel, visible ? SW_SHOWNA : SW_HIDE);
}

void TfrmMain::SetSaveLogTicked(bool ticked) {
  SendMessageA(Item(IDC_chkSaveLog), BM_SETCHECK, ticked ? BST_CHECKED : BST_UNCHECKED, 0);
}

bool TfrmMain::SaveLogTicked() {
  return SendMessageA(Item(IDC_chkSaveLog), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void TfrmMain::ShowLogFolderIcon() {
  SetGlyph(Item(IDC_Image1), Glyph::kOpenFolder);
}

// ---- Layout -------------------------------------------------------------------------------------

WindowView::Size TfrmMain::OuterSize() {
  RECT frame{};
  GetWindowRect(window, &frame);
  return {Unscale(frame.right - frame.left), Unscale(frame.bottom - frame.top)};
}

void TfrmMain::PlaceDriveList(int left, int top) {
  Control& list = Find(IDC_cboDrives);
  OffsetRect(&list.design, left - list.design.left, top - list.design.top);
  Place(list);
}

int TfrmMain::DriveListHeight() {
  RECT closed{};
  GetWindowRect(Item(IDC_cboDrives), &closed);
  return Unscale(closed.bottom - closed.top);
}

void TfrmMain::PlaceTestPanel(int left, int top, int width, int height) {
  Control& box = Find(IDC_TePanel1);
  box.design = {left, top, left + std::max(width, 0), top + std::max(height, 0)};
  Place(box);
}

// ---- Boxes and the file chooser -----------------------------------------------------------------

void TfrmMain::ShowMessageBox(BoxKind kind, const std::string& text, Colour colour) {
  TeMsg::Options options;
  options.kind = kind == BoxKind::Error     ? TeMsg::Kind::Error
                 : kind == BoxKind::Warning ? TeMsg::Kind::Warning
                                            : TeMsg::Kind::Information;
  options.colour = ToColour(colour);
  options.dpi = dpi;
  // The splash stays on top of every window; the box must stand above it, and cover it.
  options.topmost = splash != nullptr;
  options.cover = splash != nullptr ? splash->Handle() : nullptr;
  TeMsg::Show(instance, window, text, options);
}

bool TfrmMain::AskYesNo(const std::string& text) {
  TeMsg::Options options;
  options.kind = TeMsg::Kind::Question;
  options.colour = ToColour(Colour::WindowText);
  options.dpi = dpi;
  options.topmost = splash != nullptr;
  options.cover = splash != nullptr ? splash->Handle() : nullptr;
  return TeMsg::Show(instance, window, text, options) == IDYES;
}

namespace {

// A file dialog's request: its filters ("description|pattern|..." as pairs of zero-terminated
// texts) and the name it starts with and gives back, held for as long as the dialog runs.
struct FileDialog {
  FileDialog(HWND owner, const std::string& filter, const std::string& fileName) : filters(filter) {
    std::replace(filters.begin(), filters.end(), '|', '\0');
    filters.push_back('\0');
    filters.push_back('\0');
    fileName.copy(name, sizeof name - 1);
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = filters.c_str();
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = name;
    dialog.nMaxFile = sizeof name;
  }
  FileDialog(const FileDialog&) = delete;
  FileDialog& operator=(const FileDialog&) = delete;

  std::string filters;
  char name[MAX_PATH] = {};
  OPENFILENAMEA dialog{};
};

}  // namespace

std::string TfrmMain::OpenFileName(const std::string& filter, const std::string& fileName) {
  FileDialog request(window, filter, fileName);
  // The dialog refuses a missing folder; the question before a new file is the logic's, in a box
  // of the window's own look (the dialog's own would be the system's).
  request.dialog.Flags = OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_PATHMUSTEXIST;
  if (!GetOpenFileNameA(&request.dialog)) return {};
  return request.name;
}

std::string TfrmMain::SaveFileName(const std::string& filter, const std::string& fileName) {
  FileDialog request(window, filter, fileName);
  request.dialog.lpstrTitle = "Save report";
  request.dialog.lpstrDefExt = "html";
  request.dialog.Flags =
      OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_PATHMUSTEXIST | OFN_OVERWRITEPROMPT;
  if (!GetSaveFileNameA(&request.dialog)) return {};
  return request.name;
}

}  // namespace zelta::win32
