/*
 * Translates between the window logic and the Qt controls: view calls from the logic change
 * widgets, and clicks, keys, resizes and close requests become calls on the logic. The constructor
 * moves the design's controls into a client widget, puts the skin around it, collects the row
 * controls by name and then creates the logic, whose start-up runs before the constructor ends.
 * Handlers for resize, move, show and close therefore test logic for null. Methods that change a
 * lamp or the run marker also rewrite its accessible text, which is worked out from the glyph on
 * display.
 */
#include "views/qt/tfrm_main.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QSignalBlocker>
#include <QTimer>

#include "app/item_rows.h"
#include "ui_tfrm_main.h"
#include "views/qt/artwork.h"
#include "views/qt/balloon_hints.h"
#include "views/qt/image_list.h"
#include "views/qt/qt_dialogs.h"
#include "views/qt/se_skin_form.h"
#include "views/qt/tfrm_splash.h"
#include "views/qt/theme.h"

namespace zelta {

namespace {

// How often the window asks whether drives came or went.
constexpr int kDriveWatchMs = 1000;

// Texts of the program and of drives are single bytes.
QString FromBytes(const std::string& text) {
  // Latin-1 turns each byte into the character of the same value, 0xE9 into U+00E9, so a line
  // keeps its length and its columns.
  return QString::fromLatin1(text);
}

// The Disabled colour group is left as it was, so a disabled control keeps its greyed look
// whatever colour is set here.
void SetTextColour(QWidget* widget, const QColor& colour) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Active, QPalette::WindowText, colour);
  palette.setColor(QPalette::Inactive, QPalette::WindowText, colour);
  widget->setPalette(palette);
}

// Information leaves the switch and shares the last return, which also serves a value outside the
// enumeration.
Dialogs::Kind KindOf(WindowView::BoxKind kind) {
  switch (kind) {
    case WindowView::BoxKind::Error:
      return Dialogs::Kind::Error;
    case WindowView::BoxKind::Warning:
      return Dialogs::Kind::Warning;
    case WindowView::BoxKind::Information:
      break;
  }
  return Dialogs::Kind::Information;
}

}  // namespace

TfrmMain::TfrmMain(Dialogs* dialogs, CommandObserver* trace, QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::TfrmMain>()), dialogs(dialogs) {
  // The parameter hides the member of the same name, so the member has to be reached through
  // this->.
  if (this->dialogs == nullptr) {
    ownDialogs = std::make_unique<QtDialogs>();
    this->dialogs = ownDialogs.get();
  }

  ui->setupUi(this);
  // The design's controls go into the client area; SeSkinForm1 draws the frame around it.
  const QSize designClient = size();
  auto* client = new QWidget(this);
  client->setObjectName(QStringLiteral("frmMainClient"));
  // findChildren returns a finished list, so moving controls to another parent inside the loop
  // does not disturb it. The new client widget is itself a direct child and has to be skipped.
  for (QWidget* control : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    if (control == client) continue;
    // setParent puts a widget at (0, 0) of its new parent, so the design position is read before
    // and restored after.
    const QPoint place = control->pos();
    control->setParent(client);
    control->move(place);
  }
  skin = new SeSkinForm(this, client, SeSkinForm::kAllButtons, true);
  // The outer size grows by the frame so that the client area keeps the design's size: a 400 x 300
  // design with margins of 4, 24, 4 and 4 gives a window of 408 x 328.
  resize(designClient.grownBy(skin->FrameMargins()));
  theme::ApplyFonts(this);
  setStyleSheet(theme::StyleSheet());
  windowText = palette().color(QPalette::WindowText);
  hints = new BalloonHints(this);
  ui->Image2->setPixmap(artwork::LogoPicture(devicePixelRatioF()));
  ui->Image3->setPixmap(artwork::DecorativePicture(devicePixelRatioF()));
  ClearPicture(ui->imgRunFlag);
  ui->Image1->installEventFilter(this);
  // The available geometry leaves out task bars and panels. Without a primary screen the window
  // stays where it is.
  if (const QScreen* screen = QGuiApplication::primaryScreen(); screen != nullptr) {
    QRect frame = geometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
  }

  // The form must hold chkItemN, imgItemNPass, imgItemNFail and gboxN for each N from 0 to
  // kItemCount - 1, because the pointers are used from here on without a null test. Renaming one
  // of these controls in the design breaks the lookup at run time, not at compile time.
  for (int n = 0; n < kItemCount; ++n) {
    items[n] = findChild<QCheckBox*>(QStringLiteral("chkItem%1").arg(n));
    passIndicators[n] = findChild<QLabel*>(QStringLiteral("imgItem%1Pass").arg(n));
    failIndicators[n] = findChild<QLabel*>(QStringLiteral("imgItem%1Fail").arg(n));
    // Its hint (the reason of a failure) shows where the pointer rests.
    failIndicators[n]->setMouseTracking(true);
    groupBoxes[n] = findChild<QWidget*>(QStringLiteral("gbox%1").arg(n));
  }
  PlaceRows();
  // Captions are measured with the final font and style, so this has to follow ApplyFonts and
  // setStyleSheet.
  for (QCheckBox* box : items) theme::FitCaption(box);
  theme::FitCaption(ui->chkSaveLog);

  DescribeControls();

  // Created once the controls and arrays are filled, and stored in the member before Startup runs,
  // so events raised during start-up already find it.
  logic = std::make_unique<WindowLogic>(*this);
  for (int n = 0; n < kItemCount; ++n) {
    // toggled also fires when code changes the tick, which is why SetItemTicked blocks the box's
    // signals.
    connect(items[n], &QCheckBox::toggled, this, [this, n] { logic->chkItemClick(n); });
  }
  connect(ui->cboDrives, &QComboBox::activated, this, [this] { logic->cboDrivesChange(); });
  connect(ui->cmdStartTest, &QPushButton::clicked, this, [this] { logic->cmdStartTestClick(); });
  connect(ui->cmdExit, &QPushButton::clicked, this, [this] { logic->cmdExitClick(); });

  // When start-up returns false, the window gets neither the two menu entries nor the drive timer.
  if (!logic->Startup(trace)) return;
  // The window menu's entry above the others, and the watch over the drives.
  QMenu* menu = skin->SystemMenu();
  // value(0) yields null for an empty menu, and insertAction then appends. Both entries go in
  // before the same action, so the order is reread, report, separator, then the old entries.
  QAction* first = menu->actions().value(0);
  auto* reread = new QAction(QString::fromLatin1(kRereadDrivesCaption), menu);
  reread->setObjectName(QStringLiteral("mnuRereadDrives"));
  menu->insertAction(first, reread);
  auto* report = new QAction(QString::fromLatin1(kSaveReportCaption), menu);
  report->setObjectName(QStringLiteral("mnuSaveReport"));
  menu->insertAction(first, report);
  menu->insertSeparator(first);
  connect(reread, &QAction::triggered, this, [this] { logic->mnuRereadDrivesClick(); });
  connect(report, &QAction::triggered, this, [this] { logic->mnuSaveReportClick(); });
  // Ticks arrive through the event loop, including the nested loop of a modal dialog, so
  // DrivesMayHaveChanged can be called while a box is open.
  auto* watch = new QTimer(this);
  watch->setObjectName(QStringLiteral("tmrDriveWatch"));
  connect(watch, &QTimer::timeout, this, [this] { logic->DrivesMayHaveChanged(); });
  watch->start(kDriveWatchMs);
}

// Runs before the logic exists, so it may use the controls and the skin but not logic.
void TfrmMain::DescribeControls() {
  auto describe = [](QWidget* control, const QString& name, const QString& description) {
    control->setAccessibleName(name);
    control->setAccessibleDescription(description);
  };
  describe(ui->cboDrives, QStringLiteral("Drive"), ui->cboDrives->toolTip());
  describe(ui->chkSaveLog, QStringLiteral("Save Log"), ui->chkSaveLog->toolTip());
  describe(ui->Image1, QStringLiteral("Choose the log file"),
           QStringLiteral("Opens the file chooser for the log file (Space or Enter)"));
  // The folder icon is a picture: it takes the keyboard's focus so that it can be reached at all,
  // and a dotted ring around it (outside the glyph) shows when it has it.
  ui->Image1->setFocusPolicy(Qt::StrongFocus);
  // The ring is a sibling of the icon, since a child would be clipped to the icon's own area.
  folderFocusRing = new QFrame(ui->Image1->parentWidget());
  folderFocusRing->setObjectName(QStringLiteral("Image1FocusRing"));
  // The ring lies above the icon, so mouse events have to pass through it for the icon to be
  // clicked.
  folderFocusRing->setAttribute(Qt::WA_TransparentForMouseEvents);
  folderFocusRing->setStyleSheet(
      QStringLiteral("#Image1FocusRing { border: 1px dotted #000080; background: transparent; }"));
  // Two pixels wider on each side: an icon of 16 x 16 at (100, 50) gets a ring of 20 x 20 at (98,
  // 48). This is set once, so code that moves the icon must move the ring too.
  folderFocusRing->setGeometry(ui->Image1->geometry().adjusted(-2, -2, 2, 2));
  folderFocusRing->hide();
  describe(ui->TePanel1, QStringLiteral("Test panel"), QString());
  describe(ui->lblMsg, QStringLiteral("Status"), QString());
  describe(ui->lblItem, QStringLiteral("Item under test"), QString());
  describe(ui->lblItemHint, QStringLiteral("What the item checks"), QString());
  describe(ui->Image2, QStringLiteral("Logo"), ui->Image2->toolTip());
  describe(ui->Image3, QStringLiteral("Decoration"), QString());
  describe(ui->cmdStartTest, QStringLiteral("Start"), ui->cmdStartTest->toolTip());
  describe(ui->cmdExit, QStringLiteral("Exit"), ui->cmdExit->toolTip());
  // Qt acts on a default button in dialogs only. Here it affects the look, and keyPressEvent gives
  // Enter its effect.
  ui->cmdStartTest->setDefault(true);
  for (int n = 0; n < kItemCount; ++n) {
    describe(items[n], items[n]->text(), items[n]->toolTip());
    describe(groupBoxes[n], items[n]->text(), QString());
    DescribeRow(n);
  }
  DescribeMarker();

  // The design's order: list, Save Log, folder, the items top down, Start, Exit, then the caption.
  QList<QWidget*> chain{ui->cboDrives, ui->chkSaveLog, ui->Image1};
  for (QCheckBox* item : items) chain << item;
  chain << ui->cmdStartTest << ui->cmdExit << skin->CaptionButtons();
  // Pairs are linked front to back because each call places its second widget right after its
  // first; another order would break links already made.
  for (qsizetype i = 1; i < chain.size(); ++i) setTabOrder(chain[i - 1], chain[i]);
}

// Reads the state back from the lamps' glyphs, so it must run after DrawGlyph. Neither a green
// pass lamp nor a red fail lamp means the item has not run; if both were lit, passed would win.
void TfrmMain::DescribeRow(int itemIndex) {
  const QString item = items.at(itemIndex)->text();
  const bool passed = GlyphShown(passIndicators.at(itemIndex)) == ImageList::kGreenLamp;
  const bool failed = GlyphShown(failIndicators.at(itemIndex)) == ImageList::kRedLamp;
  const QString state = passed   ? QStringLiteral("%1 passed").arg(item)
                        : failed ? QStringLiteral("%1 failed").arg(item)
                                 : QStringLiteral("%1 has not run").arg(item);
  passIndicators[itemIndex]->setAccessibleName(
      QStringLiteral("%1 Pass lamp: %2")
          .arg(item, passed ? QStringLiteral("lit") : QStringLiteral("unlit")));
  failIndicators[itemIndex]->setAccessibleName(
      QStringLiteral("%1 Fail lamp: %2")
          .arg(item, failed ? QStringLiteral("lit") : QStringLiteral("unlit")));
  passIndicators[itemIndex]->setAccessibleDescription(state);
  // A stored reason is added only while the fail lamp is red, so lamp and reason may be set in
  // either order. The two-argument arg() fills both places in one pass, so a percent sign in the
  // reason is not taken for a place mark.
  const QString& reason = failReasons.at(itemIndex);
  failIndicators[itemIndex]->setAccessibleDescription(
      failed && !reason.isEmpty() ? QStringLiteral("%1. %2").arg(state, reason) : state);
}

// Finds the row from the marker's position: a marker at y 102, 16 high, has its middle at 110 and
// matches a row that starts at 100 and is 20 high. The row's lower edge is excluded, so 120 would
// belong to the next row. Marker and group boxes must share one coordinate origin for this
// comparison.
void TfrmMain::DescribeMarker() {
  QLabel* marker = ui->imgRunFlag;
  marker->setAccessibleName(QStringLiteral("Run marker"));
  QString description = QStringLiteral("No item under test");
  if (GlyphShown(marker) == ImageList::kBlueDoubleArrow) {
    const int middle = marker->y() + marker->height() / 2;
    for (int n = 0; n < kItemCount; ++n) {
      const QWidget* row = groupBoxes[n];
      if (middle >= row->y() && middle < row->y() + row->height()) {
        description = QStringLiteral("Testing %1").arg(items[n]->text());
      }
    }
  }
  marker->setAccessibleDescription(description);
}

TfrmMain::~TfrmMain() {
  // The logic finishes while the controls still exist.
  logic->FormDestroy();
  // Left to its parent, hints would be destroyed only after this class's members, the form among
  // them, are gone.
  delete hints;
  hints = nullptr;
}

QColor TfrmMain::ColourOf(Colour colour) const {
  switch (colour) {
    case Colour::Navy:
      return QColor(0, 0, 128);
    case Colour::Blue:
      return Qt::blue;
    case Colour::Gray:
      return Qt::gray;
    case Colour::Maroon:
      return QColor(128, 0, 0);
    case Colour::WindowText:
      break;
  }
  return windowText;
}

// ---- Splash and the window ----------------------------------------------------------------------

void TfrmMain::ShowSplash() {
  splash = new TfrmSplash(this);
  splash->show();
}

void TfrmMain::SetSplashStatus(const std::string& text, Colour colour) {
  // Status texts that come before ShowSplash or after CloseSplash are dropped.
  if (splash == nullptr) return;
  QLabel* status = splash->lblCurStatus();
  SetTextColour(status, ColourOf(colour));
  status->setText(FromBytes(text));
  status->adjustSize();
}

void TfrmMain::CloseSplash() {
  // Deleting the splash also takes it off this window's list of children, so it is not destroyed
  // twice. Clearing the pointer is what makes SetSplashStatus stop.
  delete splash;
  splash = nullptr;
}

void TfrmMain::SetTitle(const std::string& title) {
  setWindowTitle(FromBytes(title));
}

void TfrmMain::EndStartup() {
  // main() neither shows this window nor enters the event loop.
  skin->SetSkinActive(false);
  // Changing a window flag hides a window that is on show, and nothing here shows it again.
  setWindowFlag(Qt::FramelessWindowHint);
  setWindowState(Qt::WindowMinimized);
}

void TfrmMain::CloseWindow() {
  // Sends a close event, so FormCloseQuery and the fade apply on this path as well.
  close();
}

// A close can pass through here twice: the first event starts the fade and is ignored, then the
// fade's callback closes again and that event is accepted. FormCloseQuery is asked both times and
// can still refuse the second. Further requests during the fade are ignored, and if FadeOut
// returns false the first event is accepted at once.
void TfrmMain::closeEvent(QCloseEvent* event) {
  if (logic != nullptr && !logic->FormCloseQuery()) {
    event->ignore();
    return;
  }
  // The skin fades the window out first; the close then comes back and takes effect.
  if (!closeFaded && (skin->FadingOut() || skin->FadeOut([this] {
        // Raised just for the nested close(), so that if the logic refuses it, a later close fades
        // again.
        closeFaded = true;
        close();
        closeFaded = false;
      }))) {
    event->ignore();
    return;
  }
  event->accept();
}

void TfrmMain::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  // A tick box is an abstract button too, so it is excluded by the second cast: Enter on chkItem0
  // starts the test, Enter on Exit presses Exit. With Start disabled the key is still consumed.
  if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    // Start is the default button; a focused push or caption button answers for itself.
    if (auto* button = qobject_cast<QAbstractButton*>(focusWidget());
        button != nullptr && qobject_cast<QCheckBox*>(button) == nullptr) {
      button->animateClick();
    } else if (ui->cmdStartTest->isEnabled()) {
      ui->cmdStartTest->animateClick();
    }
    return;
  }
  QWidget::keyPressEvent(event);
}

// ---- Drive list and item rows -------------------------------------------------------------------

void TfrmMain::ClearDriveLines() {
  ui->cboDrives->clear();
}

void TfrmMain::AddDriveLine(const std::string& line) {
  // Unless the list has a placeholder text, Qt makes the first line added the current one, so
  // SelectedDriveLine can go from -1 to 0 here.
  ui->cboDrives->addItem(FromBytes(line));
}

void TfrmMain::SelectDriveLine(int index) {
  // setCurrentIndex raises no activated(): only the operator's pick reaches cboDrivesChange.
  ui->cboDrives->setCurrentIndex(index);
}

int TfrmMain::SelectedDriveLine() {
  // Gives -1 when no line is selected, as in an empty list.
  return ui->cboDrives->currentIndex();
}

void TfrmMain::RedrawOpenDriveList() {
  // The popup keeps the size it opened with: opened again, it fits the lines it holds now.
  if (!ui->cboDrives->view()->isVisible()) return;
  ui->cboDrives->hidePopup();
  ui->cboDrives->showPopup();
}

void TfrmMain::SetItemEnabled(int itemIndex, bool enabled) {
  // at() throws std::out_of_range for an index outside the rows; -1 becomes a huge unsigned value
  // and is caught as well.
  items.at(itemIndex)->setEnabled(enabled);
}

void TfrmMain::SetItemTicked(int itemIndex, bool ticked) {
  QCheckBox* box = items.at(itemIndex);
  // Without the blocker, setChecked would raise toggled and the logic would take its own change
  // for a click.
  const QSignalBlocker blocker(box);
  box->setChecked(ticked);
}

bool TfrmMain::IsItemTicked(int itemIndex) {
  return items.at(itemIndex)->isChecked();
}

void TfrmMain::SetItemColour(int itemIndex, Colour colour) {
  SetTextColour(items.at(itemIndex), ColourOf(colour));
}

void TfrmMain::SetIndicator(int itemIndex, Indicator indicator, Lamp lamp) {
  QLabel* image =
      indicator == Indicator::Pass ? passIndicators.at(itemIndex) : failIndicators.at(itemIndex);
  // Drawing comes first, since DescribeRow reads the glyph back.
  DrawGlyph(image, LampGlyph(lamp));
  DescribeRow(itemIndex);
}

void TfrmMain::SetIndicatorReason(int itemIndex, const std::string& reason) {
  // The reason is decoded as UTF-8, unlike the Latin-1 texts that go through FromBytes. An empty
  // reason removes the tooltip.
  failReasons.at(itemIndex) = QString::fromStdString(reason);
  failIndicators.at(itemIndex)->setToolTip(failReasons.at(itemIndex));
  DescribeRow(itemIndex);
}

void TfrmMain::PlaceRows() {
  for (int n = 0; n < kItemCount; ++n) {
    // PlaceMarkerBeside takes its heights from item_rows too, which keeps the marker level with
    // its row.
    const int top = item_rows::RowTop(n);
    groupBoxes[n]->setGeometry(item_rows::kItemBox.left, top, item_rows::kItemBox.width,
                               item_rows::kHeight);
    // The lamps' box holds both indicators of the row.
    passIndicators[n]->parentWidget()->setGeometry(item_rows::kResultBox.left, top,
                                                   item_rows::kResultBox.width, item_rows::kHeight);
  }
}

// ---- Run marker, labels, Start, status, panel ---------------------------------------------------

void TfrmMain::PlaceMarkerBeside(int itemIndex) {
  QLabel* marker = ui->imgRunFlag;
  // Only the height changes; the design's x is kept.
  marker->move(marker->x(), item_rows::RunMarkerTop(itemIndex, marker->height()));
  DescribeMarker();
}

void TfrmMain::SetMarkerShown(bool shown) {
  // The label itself stays visible, and an empty picture stands for a hidden marker, which
  // DescribeMarker relies on.
  ClearPicture(ui->imgRunFlag);
  if (shown) DrawGlyph(ui->imgRunFlag, ImageList::kBlueDoubleArrow);
  DescribeMarker();
}

void TfrmMain::SetItemLabelsVisible(bool visible) {
  ui->lblItem->setVisible(visible);
  ui->lblItemHint->setVisible(visible);
}

void TfrmMain::SetItemLabels(const std::string& caption, const std::string& hint) {
  ui->lblItem->setText(FromBytes(caption));
  ui->lblItemHint->setText(FromBytes(hint));
}

void TfrmMain::SetStartEnabled(bool enabled) {
  ui->cmdStartTest->setEnabled(enabled);
}

void TfrmMain::SetExitPending(bool pending) {
  // Saved once: when pending is set again, the tooltip already holds the run's hint and must not
  // replace the design's.
  if (pending && exitHint.isEmpty()) exitHint = ui->cmdExit->toolTip();
  ui->cmdExit->setEnabled(!pending);
  ui->cmdExit->setToolTip(pending ? QString::fromLatin1(kExitAfterRunHint) : exitHint);
  // DescribeControls copied the tooltip just once, so the accessible text has to be renewed with
  // it.
  ui->cmdExit->setAccessibleDescription(ui->cmdExit->toolTip());
}

void TfrmMain::SetMessage(const std::string& text) {
  ui->lblMsg->setText(FromBytes(text));
}

void TfrmMain::SetTestPanelVisible(bool visible) {
  ui->TePanel1->setVisible(visible);
}

// ---- Save Log and the folder icon ---------------------------------------------------------------

void TfrmMain::SetSaveLogTicked(bool ticked) {
  // No signal blocker here, as the constructor connects nothing to this box.
  ui->chkSaveLog->setChecked(ticked);
}

bool TfrmMain::SaveLogTicked() {
  return ui->chkSaveLog->isChecked();
}

void TfrmMain::ShowLogFolderIcon() {
  DrawGlyph(ui->Image1, ImageList::kOpenFolder);
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event) {
  // Focus events are watched but passed on, so the icon still handles them itself.
  if (watched == ui->Image1 &&
      (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
    folderFocusRing->setVisible(event->type() == QEvent::FocusIn);
  }
  if (watched == ui->Image1 && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    // Returning true keeps Enter from travelling up to keyPressEvent, where it would start the
    // test.
    if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) {
      logic->cmdSelectLogDirClick();
      return true;
    }
  }
  if (watched == ui->Image1 && event->type() == QEvent::MouseButtonRelease) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    // Releasing the button outside the icon cancels the click, as with a push button.
    if (mouse->button() == Qt::LeftButton &&
        ui->Image1->rect().contains(mouse->position().toPoint())) {
      logic->cmdSelectLogDirClick();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// ---- Layout -------------------------------------------------------------------------------------

WindowView::Size TfrmMain::OuterSize() {
  // Frameless: the skin's frame is inside, so this is the same on every desktop.
  const QSize outer = frameGeometry().size();
  return {outer.width(), outer.height()};
}

void TfrmMain::PlaceDriveList(int left, int top) {
  ui->cboDrives->move(left, top);
}

int TfrmMain::DriveListHeight() {
  return ui->cboDrives->height();
}

void TfrmMain::PlaceTestPanel(int left, int top, int width, int height) {
  ui->TePanel1->setGeometry(left, top, width, height);
}

void TfrmMain::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // A resize that arrives before the logic is created ends with the base class.
  if (logic != nullptr) logic->FormResize();
}

// The frame may become known only after the window is shown, without any change of client size.
void TfrmMain::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  if (logic != nullptr) logic->FrameMayHaveChanged();
}

void TfrmMain::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (logic != nullptr) logic->FrameMayHaveChanged();
}

// ---- Boxes and the file chooser -----------------------------------------------------------------

void TfrmMain::ShowMessageBox(BoxKind kind, const std::string& text, Colour colour) {
  // Box texts are in the local 8-bit encoding, the same one the file choosers return, so a path
  // from them can be put into a message unchanged.
  dialogs->Message(this, KindOf(kind), QString::fromLocal8Bit(text), ColourOf(colour));
}

bool TfrmMain::AskYesNo(const std::string& text) {
  return dialogs->Question(this, QString::fromLocal8Bit(text));
}

std::string TfrmMain::OpenFileName(const std::string& filter, const std::string& fileName) {
  const QString name =
      dialogs->OpenFileName(this, QString::fromLatin1(filter), QString::fromLocal8Bit(fileName));
  // An empty name means no file was chosen and is handed on as an empty string.
  if (name.isEmpty()) return {};
  return QDir::toNativeSeparators(name).toLocal8Bit().toStdString();
}

std::string TfrmMain::SaveFileName(const std::string& filter, const std::string& fileName) {
  const QString name =
      dialogs->SaveFileName(this, QString::fromLatin1(filter), QString::fromLocal8Bit(fileName));
  if (name.isEmpty()) return {};
  // On Windows C:/logs/a.txt becomes C:\logs\a.txt; where the separator is a slash, the name stays
  // as it is.
  return QDir::toNativeSeparators(name).toLocal8Bit().toStdString();
}

}  // namespace zelta
