/*
 * Runs the main window: it finds the drives, shows which self-test items the selected drive
 * offers, starts the test and keeps the log path. The constructor runs Startup, where discovery
 * reports each drive through OnDriveFound before the list is filled and the first drive is
 * examined. Choosing a drive clears the item flags and asks that drive again; the flags in
 * itemSupported then decide every tick. During a run the window serves as the run's display, and
 * the running flag holds back drive changes, a second start and closing until the run ends.
 */
#include "app/gui/tfrm_main.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <array>
#include <cstdio>

#include "app/feature_walk.h"
#include "app/gui/artwork.h"
#include "app/gui/balloon_hints.h"
#include "app/gui/image_list.h"
#include "app/gui/qt_dialogs.h"
#include "app/gui/tfrm_splash.h"
#include "app/gui/theme.h"
#include "app/self_test_run.h"
#include "app/startup.h"
#include "drive/atapi_device.h"
#include "platform/application.h"
#include "platform/platform.h"
#include "ui_tfrm_main.h"

namespace zelta {

// Gives the plain callback OnDriveFound its way to the window. The constructor sets it and the
// destructor clears it, unless another window has taken its place.
TfrmMain* frmMain = nullptr;

namespace {

constexpr char kRegistryKey[] = "ZELTA";
constexpr char kLogPathValue[] = "LOG_PATH";
constexpr char kLogFilter[] = "Log Files(*.*)|*.*";
constexpr char kReady[] = "Ready !";
constexpr char kNoFeature[] = "This drive does not have this feature !";
constexpr std::uint32_t kSupportedDriveShownMs = 3000;
constexpr std::uint32_t kDriveShownMs = 300;

const QColor kNavy(0, 0, 128);
const QColor kMaroon(128, 0, 0);

using ClickHandler = void (TfrmMain::*)();
// The position is the item index: ChkItemClick reconnects a box with the handler at its own index,
// so the order must match.
constexpr std::array<ClickHandler, kItemCount> kItemClickHandlers = {
    &TfrmMain::chkItem0Click, &TfrmMain::chkItem1Click, &TfrmMain::chkItem2Click,
    &TfrmMain::chkItem3Click, &TfrmMain::chkItem4Click, &TfrmMain::chkItem5Click,
    &TfrmMain::chkItem6Click};

// Texts of the program and of drives are single bytes; paths are in the system's encoding.
QString FromBytes(const std::string& text) {
  return QString::fromLatin1(text);
}

// The disabled colour group is left alone, so a disabled widget keeps its grey text.
void SetTextColour(QWidget* widget, const QColor& colour) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Active, QPalette::WindowText, colour);
  palette.setColor(QPalette::Inactive, QPalette::WindowText, colour);
  widget->setPalette(palette);
}

}  // namespace

// A null dialogs pointer makes the window create and own its dialogs; a given one is borrowed and
// must outlive the window. Startup runs as the last step, and its outcome is left in
// startupFailed.
TfrmMain::TfrmMain(Dialogs* dialogs, CommandObserver* trace, QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::TfrmMain>()), dialogs(dialogs) {
  // The drive search calls back into this window before the constructor ends.
  frmMain = this;
  if (this->dialogs == nullptr) {
    ownDialogs = std::make_unique<QtDialogs>();
    this->dialogs = ownDialogs.get();
  }

  ui->setupUi(this);
  theme::ApplyFonts(this);
  setStyleSheet(theme::StyleSheet());
  // The text colour of later message boxes, read once the style sheet is in place; FailStartup
  // replaces it.
  msgFontColour = palette().color(QPalette::WindowText);
  hints = new BalloonHints(this);
  ui->Image2->setPixmap(artwork::LogoPicture(devicePixelRatioF()));
  ui->Image3->setPixmap(artwork::DecorativePicture(devicePixelRatioF()));
  ClearPicture(ui->imgRunFlag);
  ui->Image1->installEventFilter(this);
  if (const QScreen* screen = QGuiApplication::primaryScreen(); screen != nullptr) {
    QRect frame = geometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
  }

  for (int n = 0; n < kItemCount; ++n) {
    // The connections are kept so that ChkItemClick can detach a box while it changes the tick.
    itemClickConnections[n] = connect(Item(n), &QCheckBox::toggled, this, kItemClickHandlers[n]);
  }
  connect(ui->cboDrives, &QComboBox::activated, this, [this] { cboDrivesChange(); });
  connect(ui->cmdStartTest, &QPushButton::clicked, this, [this] { cmdStartTestClick(); });
  connect(ui->cmdExit, &QPushButton::clicked, this, [this] { cmdExitClick(); });

  startupFailed = !Startup(trace);
}

// Goes from the splash window through drive discovery to a filled window. On failure it has
// already told the operator why and returns false, with the drive list left empty.
bool TfrmMain::Startup(CommandObserver* trace) {
  splash = new TfrmSplash(this);
  splash->show();
  // Lets the splash window paint before discovery occupies the thread.
  Application::ProcessMessages();

  setWindowTitle(FromBytes(WindowTitle()));
  Application::SetTag(kAspiApplicationTag);

  char buffer[OSInfo::kRegistryBufferSize] = {};
  itemSupported.fill(false);
  device.reset();
  // A stored path also ticks the log box; without one the tick stays as the form defines it.
  if (osInfo.ReadRegistryString(kRegistryKey, kLogPathValue, buffer)) {
    logPath = TrimLogPath(buffer, sizeof buffer);
    ui->chkSaveLog->setChecked(true);
  }

  // The trace starts with discovery, inside the session's constructor.
  AtapiDevice::SetDefaultCommandObserver(trace);
  try {
    device = std::make_unique<AtapiDevice>(&OnDriveFound);
  } catch (...) {
    device.reset();
  }
  // Reached on success and failure alike, as the exception is swallowed above, so the observer
  // never stays set for later sessions.
  AtapiDevice::SetDefaultCommandObserver(nullptr);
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
  // Set by OnDriveFound during discovery. Finding drives is not enough; one of them must carry the
  // supported identification.
  if (!supportedDriveFound) {
    FailStartup(kUnsupportedDriveMessage);
    return false;
  }

  FillDriveList();
  cboDrivesChange();
  ArrangeControls();
  cboDrivesChange();
  DrawGlyph(ui->Image1, ImageList::kOpenFolder);
  ui->lblItem->hide();
  ui->lblItemHint->hide();

  try {
    delete splash;
  } catch (...) {
  }
  // OnDriveFound tests this pointer before using the splash label, so it must not keep the deleted
  // window's address.
  splash = nullptr;
  return true;
}

void TfrmMain::FailStartup(const std::string& message) {
  msgFontColour = kMaroon;
  ShowError(message);
  // The program ends here: main() does not show this window nor enter the event loop.
  setWindowFlag(Qt::FramelessWindowHint);
  setWindowState(Qt::WindowMinimized);
}

void TfrmMain::FillDriveList() {
  const std::uint16_t count = device->GetDriveCount();
  for (std::uint16_t i = 0; i < count; ++i) {
    const DriveInfo* info = device->GetDriveInfo(i);
    // A drive without information still gets an empty line. The list position is passed to
    // SelectDrive as the drive index, so skipping one would shift all drives after it.
    ui->cboDrives->addItem(info != nullptr ? FromBytes(FormatDriveLine(*info)) : QString());
  }
  // Selecting by program raises no change event: only activated() reaches cboDrivesChange.
  ui->cboDrives->setCurrentIndex(DefaultDriveIndex(*device));
}

TfrmMain::~TfrmMain() {
  FormDestroy();
  delete hints;
  hints = nullptr;
  if (frmMain == this) frmMain = nullptr;
}

// Ends the drive session. Exceptions stop here because the destructor calls this, and one escaping
// from there would end the program.
void TfrmMain::FormDestroy() {
  try {
    device.reset();
  } catch (...) {
  }
}

// Called for a drive during discovery, while the window is still being constructed, so it uses
// only frmMain and the splash label. It shows the identification and pauses long enough for it to
// be read.
void OnDriveFound(const char* identification) {
  TfrmMain* window = frmMain;
  if (window == nullptr || identification == nullptr) return;
  char text[64];
  // Pads on the left to 24 characters before the comparison: "ABC" becomes 21 spaces and ABC.
  // Longer text is cut at 63 characters by the buffer.
  std::snprintf(text, sizeof text, "%24s", identification);
  const std::string s = text;
  QLabel* status = window->splash != nullptr ? window->splash->lblCurStatus() : nullptr;
  if (s == kSupportedIdentification) {
    if (status != nullptr) {
      SetTextColour(status, Qt::blue);
      status->setText(QStringLiteral("Found : ") + FromBytes(s));
      status->adjustSize();
    }
    Application::ProcessMessages();
    window->supportedDriveFound = true;
    // Together with the pause at the end, a supported drive stays on show for 3000 + 300 = 3300
    // ms.
    Os().Sleep(kSupportedDriveShownMs);
  } else if (status != nullptr) {
    SetTextColour(status, Qt::gray);
    status->setText(FromBytes(s));
    status->adjustSize();
  }
  // The new text has to be painted before the pause, since no events are handled here during it.
  Application::ProcessMessages();
  Os().Sleep(kDriveShownMs);
}

// ---- Layout -------------------------------------------------------------------------------------

void TfrmMain::ArrangeControls() {
  // The outer size, frame included (equal to the client size where there is no frame).
  const QSize outer = frameGeometry().size();
  // Remembered so that move and show events lay the window out again only when the outer size has
  // changed.
  arrangedOuterSize = outer;
  ui->cboDrives->move(5, 5);
  const int top = ui->cboDrives->y() + ui->cboDrives->height() + 5;
  // With an outer size of 640 by 480 and a list 24 high, top is 5 + 24 + 5 = 34 and the panel
  // becomes 620 by 411.
  ui->TePanel1->setGeometry(5, top, outer.width() - 20, outer.height() - top - 35);
}

void TfrmMain::FormResize() {
  ArrangeControls();
}

void TfrmMain::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  FormResize();
}

void TfrmMain::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  // The frame can be added after the last resize event, which changes the outer size but not the
  // client size; this catches that case.
  if (frameGeometry().size() != arrangedOuterSize) FormResize();
}

void TfrmMain::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (frameGeometry().size() != arrangedOuterSize) FormResize();
}

// ---- Drive selection and the offered items ------------------------------------------------------

template <typename T>
T* TfrmMain::Find(const char* prefix, int itemIndex, const char* suffix) const {
  // Builds the object name from its parts: "imgItem", 3 and "Pass" look for imgItem3Pass. The
  // result is null when the form has no such child, and callers use it unchecked, so names in the
  // form and here must agree.
  return findChild<T*>(QStringLiteral("%1%2%3")
                           .arg(QLatin1String(prefix))
                           .arg(itemIndex)
                           .arg(QLatin1String(suffix)));
}

QCheckBox* TfrmMain::Item(int itemIndex) const {
  return Find<QCheckBox>("chkItem", itemIndex);
}

bool TfrmMain::ItemSupported(int itemIndex) const {
  return itemIndex >= 0 && itemIndex < kItemCount && itemSupported[itemIndex];
}

// Switches to the drive selected in the list and shows what it offers. Also called directly by
// Startup, since selecting by program does not trigger it.
void TfrmMain::cboDrivesChange() {
  if (running) {
    // The run is using the current drive: the list goes back to it.
    if (device != nullptr) ui->cboDrives->setCurrentIndex(device->CurrentDriveIndex());
    return;
  }
  itemSupported.fill(false);
  // With all flags cleared, each handler unticks its box.
  for (ClickHandler handler : kItemClickHandlers) (this->*handler)();
  if (device != nullptr) {
    device->SelectDrive(static_cast<std::int16_t>(ui->cboDrives->currentIndex()));
  }
  ResetResultImages();
  DiscoverTestItems();
  // DiscoverTestItems reports its result only through the Start button, which is enabled when the
  // feature was found.
  ui->lblMsg->setText(QLatin1String(ui->cmdStartTest->isEnabled() ? kReady : kNoFeature));
}

void TfrmMain::DiscoverTestItems() {
  if (device == nullptr) return;
  ResetResultImages();
  // The flags must be cleared by now, as cboDrivesChange does: unticking a box whose flag is set
  // would make its handler tick it again. From here an early return leaves no items offered and
  // Start disabled.
  SetAllItems(false);
  ui->cmdStartTest->setEnabled(false);
  if (!device->GetConfiguration(0, 0, 4096, 0)) return;

  const SelfTestFeature feature = FindSelfTestFeature(device->ReadBuffer(), device->AnswerLength());
  if (!feature.found) return;
  for (int n = 0; n < kItemCount; ++n) {
    if (!feature.offered[n]) continue;
    QCheckBox* box = Item(n);
    SetTextColour(box, kNavy);
    box->setEnabled(true);
    box->setChecked(true);
    itemSupported[n] = true;
    // The setChecked(true) above fires the toggled handler while the flag is still false, and that
    // handler takes the tick away again. Only this pass, with the flag set, makes the tick stay.
    for (ClickHandler handler : kItemClickHandlers) (this->*handler)();
  }
  ui->cmdStartTest->setEnabled(true);
}

void TfrmMain::SetAllItems(bool value) {
  for (int n = 0; n < kItemCount; ++n) {
    QCheckBox* box = Item(n);
    box->setEnabled(value);
    box->setChecked(value);
  }
}

void TfrmMain::ResetResultImages() {
  for (int n = 0; n < kItemCount; ++n) {
    DrawGlyph(Find<QLabel>("imgItem", n, "Pass"), ImageList::kGreyLamp);
    DrawGlyph(Find<QLabel>("imgItem", n, "Fail"), ImageList::kGreyLamp);
  }
  RefreshTestPanel();
}

// Undoes the operator's click, so ticks cannot be changed by hand. Without the detaching, putting
// the tick back would raise toggled and enter this method a second time. The index is not checked
// here.
void TfrmMain::ChkItemClick(int itemIndex) {
  // The tick always shows whether the drive offers the item: detach, put it back, attach again.
  QCheckBox* box = Item(itemIndex);
  disconnect(itemClickConnections[itemIndex]);
  box->setChecked(itemSupported[itemIndex]);
  itemClickConnections[itemIndex] =
      connect(box, &QCheckBox::toggled, this, kItemClickHandlers[itemIndex]);
}

void TfrmMain::chkItem0Click() {
  ChkItemClick(0);
}
void TfrmMain::chkItem1Click() {
  ChkItemClick(1);
}
void TfrmMain::chkItem2Click() {
  ChkItemClick(2);
}
void TfrmMain::chkItem3Click() {
  ChkItemClick(3);
}
void TfrmMain::chkItem4Click() {
  ChkItemClick(4);
}
void TfrmMain::chkItem5Click() {
  ChkItemClick(5);
}
void TfrmMain::chkItem6Click() {
  ChkItemClick(6);
}

// ---- The run ------------------------------------------------------------------------------------

void TfrmMain::cmdStartTestClick() {
  // Events are handled while a run is going on, so a second click can arrive before the first has
  // returned.
  if (device == nullptr || running) return;
  running = true;
  // The run works on the open drive session and reports through this window's methods below, so
  // both must last until Run returns.
  SelfTestRun run(*device, *this);
  run.Run();
  running = false;
  if (const std::string advice = Os().TakeCommandRefusalAdvice(); !advice.empty()) {
    ShowWarning(advice);
  }
  // A close asked for while the run was using the drive takes effect now.
  if (closeRequested) close();
}

void TfrmMain::SetStartEnabled(bool enabled) {
  ui->cmdStartTest->setEnabled(enabled);
}

void TfrmMain::SetMessage(const std::string& text) {
  ui->lblMsg->setText(FromBytes(text));
}

bool TfrmMain::IsItemTicked(int itemIndex) {
  return Item(itemIndex)->isChecked();
}

int TfrmMain::GroupBoxTop(int itemIndex) {
  return Find<QWidget>("gbox", itemIndex)->y();
}

int TfrmMain::GroupBoxHeight(int itemIndex) {
  return Find<QWidget>("gbox", itemIndex)->height();
}

int TfrmMain::MarkerHeight() {
  return ui->imgRunFlag->height();
}

void TfrmMain::SetMarkerTop(int top) {
  ui->imgRunFlag->move(ui->imgRunFlag->x(), top);
}

void TfrmMain::SetMarkerShown(bool shown) {
  ClearPicture(ui->imgRunFlag);
  if (shown) DrawGlyph(ui->imgRunFlag, ImageList::kBlueDoubleArrow);
}

void TfrmMain::SetItemLabelsVisible(bool visible) {
  ui->lblItem->setVisible(visible);
  ui->lblItemHint->setVisible(visible);
}

void TfrmMain::SetItemLabels(const std::string& caption, const std::string& hint) {
  ui->lblItem->setText(FromBytes(caption));
  ui->lblItemHint->setText(FromBytes(hint));
}

// Lights one lamp and leaves its partner as it is; ResetResultImages turns both grey.
void TfrmMain::SetLamp(int itemIndex, bool passed) {
  if (passed) {
    DrawGlyph(Find<QLabel>("imgItem", itemIndex, "Pass"), ImageList::kGreenLamp);
  } else {
    DrawGlyph(Find<QLabel>("imgItem", itemIndex, "Fail"), ImageList::kRedLamp);
  }
}

// Hides the panel, lets pending events run and shows it again, which forces a full repaint. A
// click or a close request can therefore be delivered from inside this call, and the running flag
// is what holds those back during a test.
void TfrmMain::RefreshTestPanel() {
  ui->TePanel1->hide();
  Application::ProcessMessages();
  ui->TePanel1->show();
}

bool TfrmMain::SaveLogTicked() {
  return ui->chkSaveLog->isChecked();
}

// ---- Boxes --------------------------------------------------------------------------------------

void TfrmMain::Show(Dialogs::Kind kind, const std::string& text) {
  dialogs->Message(this, kind, FromBytes(text), msgFontColour);
}

void TfrmMain::ShowError(const std::string& text) {
  Show(Dialogs::Kind::Error, text);
}
void TfrmMain::ShowWarning(const std::string& text) {
  Show(Dialogs::Kind::Warning, text);
}
void TfrmMain::ShowInfo(const std::string& text) {
  Show(Dialogs::Kind::Information, text);
}

// ---- Exit ---------------------------------------------------------------------------------------

void TfrmMain::cmdExitClick() {
  close();
}

// A close during a run is only noted; cmdStartTestClick calls close() again after the run.
void TfrmMain::closeEvent(QCloseEvent* event) {
  if (running) {
    // The run still uses the drive and this window; the close waits for its end.
    closeRequested = true;
    event->ignore();
    return;
  }
  event->accept();
}

// ---- The log file -------------------------------------------------------------------------------

bool TfrmMain::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ui->Image1 && event->type() == QEvent::MouseButtonRelease) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    // Acts on release inside the picture, like a button: dragging off before letting go cancels
    // the click.
    if (mouse->button() == Qt::LeftButton &&
        ui->Image1->rect().contains(mouse->position().toPoint())) {
      cmdSelectLogDirClick();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// Asks for the log file until a usable name is given or the dialog is cancelled. Cancelling leaves
// the path, the stored value and the tick as they were.
void TfrmMain::cmdSelectLogDirClick() {
  const QString filter = QLatin1String(kLogFilter);
  QString name = openDialogFileName;
  for (;;) {
    // The rejected name is handed back, so the dialog reopens where the operator left off.
    name = dialogs->OpenFileName(this, filter, name);
    if (name.isEmpty()) return;
    const QFileInfo chosen(name);
    // The folder must exist, and a new file is taken only when the operator agrees.
    if (!QFileInfo(chosen.absolutePath()).isDir()) {
      dialogs->Message(this, Dialogs::Kind::Warning,
                       QStringLiteral("%1\nPath does not exist.\nCheck the path and try again.")
                           .arg(QDir::toNativeSeparators(name)),
                       palette().color(QPalette::WindowText));
      continue;
    }
    // An existing file is accepted without a question. A new one is only agreed on here, not
    // created.
    if (!chosen.exists() &&
        !dialogs->Question(this, QStringLiteral("%1\nThis file does not exist.\nCreate the file?")
                                     .arg(QDir::toNativeSeparators(name)))) {
      continue;
    }
    break;
  }
  openDialogFileName = name;
  // The stored value and logPath get the same bytes, with the platform's separators and encoding,
  // so the next start reads back the path used now.
  const std::string path = QDir::toNativeSeparators(name).toLocal8Bit().toStdString();
  osInfo.WriteRegistryString(kRegistryKey, kLogPathValue, path.c_str());
  logPath = path;
  ui->chkSaveLog->setChecked(true);
}

}  // namespace zelta
