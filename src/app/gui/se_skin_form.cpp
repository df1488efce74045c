/*
 * Draws and runs a window frame of its own around a form: a border, a caption with buttons, a
 * window menu and fade and roll effects. The skin is a child widget lying under the client and the
 * caption; it paints the border and handles mouse input there, while an event filter on the form
 * and the caption feeds it resizes, title changes, shows and caption clicks. Buttons, menu entries
 * and shortcuts end in the same few actions, which change the form's geometry or visibility and
 * then refresh the buttons from the state flags.
 */
#include "app/gui/se_skin_form.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QShortcut>
#include <QSystemTrayIcon>
#include <QToolButton>
#include <QVariantAnimation>
#include <QWindow>

#include "app/gui/image_list.h"
#include "app/gui/theme.h"

namespace zelta {

namespace {

// Short enough not to hold the operator up.
constexpr int kFadeMs = 160;
// Length of one fold or unfold; RollUp and RollDown ignore calls while it runs.
constexpr int kRollMs = 180;
// How far into the window a corner grip reaches beyond the border.
constexpr int kCornerGrip = 12;

// The desktop's notification area as the skin sees it. The icon object exists from Show until
// Hide, and a second Show replaces the first icon.
class TrayArea : public NotificationArea {
 public:
  bool Available() const override { return QSystemTrayIcon::isSystemTrayAvailable(); }

  void Show(const QIcon& icon, const QString& toolTip, std::function<void()> restore) override {
    tray_ = std::make_unique<QSystemTrayIcon>(icon);
    tray_->setToolTip(toolTip);
    QObject::connect(tray_.get(), &QSystemTrayIcon::activated,
                     [restore = std::move(restore)](QSystemTrayIcon::ActivationReason reason) {
                       // Trigger, double click and middle click all restore the window; only the
                       // context request, normally the right button, is passed over.
                       if (reason != QSystemTrayIcon::Context) restore();
                     });
    tray_->show();
  }

  void Hide() override { tray_.reset(); }

 private:
  std::unique_ptr<QSystemTrayIcon> tray_;
};

// One row of the caption button table. A row's index in kButtons is also its index in buttons_,
// and UpdateButtons reads the tray's tooltip from index 2, so moving or adding rows means changing
// those places and the loops that count to 6.
struct ButtonInfo {
  SeSkinForm::Button button;
  const char* objectName;
  const char* accessibleName;
  const char* toolTip;
};

// In their order on the caption, left to right.
constexpr ButtonInfo kButtons[] = {
    {SeSkinForm::kSystemMenu, "btnSystemMenu", "System menu", "Window menu (Alt+Space)"},
    {SeSkinForm::kRollUp, "btnRollUp", "Roll up", "Roll the window up to its caption"},
    {SeSkinForm::kTray, "btnTray", "To the notification area",
     "Hide the window behind an icon in the notification area"},
    {SeSkinForm::kMinimise, "btnMinimise", "Minimise", "Minimise"},
    {SeSkinForm::kMaximise, "btnMaximise", "Maximise", "Maximise"},
    {SeSkinForm::kClose, "btnClose", "Close", "Close"},
};

// Coordinates are in a 14 by 14 logical square. The alternate flag means folded for the roll-up
// button and maximised for the maximise button; the other glyphs ignore it.
void PaintButtonGlyph(QPainter& p, SeSkinForm::Button button, bool alternate) {
  p.setRenderHint(QPainter::Antialiasing);
  const QColor ink(255, 255, 255);
  p.setPen(QPen(ink, 1.6, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
  p.setBrush(Qt::NoBrush);
  switch (button) {
    case SeSkinForm::kSystemMenu:
      for (const qreal y : {4.0, 7.0, 10.0}) p.drawLine(QPointF(3.5, y), QPointF(10.5, y));
      break;
    case SeSkinForm::kRollUp: {
      // Up when it would fold, down when folded.
      QPolygonF arrow = alternate ? QPolygonF{{3.5, 4.5}, {10.5, 4.5}, {7, 9}}
                                  : QPolygonF{{3.5, 8.5}, {10.5, 8.5}, {7, 4}};
      p.setBrush(ink);
      p.setPen(Qt::NoPen);
      p.drawPolygon(arrow);
      p.fillRect(QRectF(3, alternate ? 10.5 : 2, 8, 1.5), ink);
      break;
    }
    case SeSkinForm::kTray:
      p.drawLine(QPointF(7, 2.5), QPointF(7, 8));
      p.drawPolyline(QPolygonF{{4.5, 5.8}, {7, 8.3}, {9.5, 5.8}});
      p.drawLine(QPointF(3, 11), QPointF(11, 11));
      break;
    case SeSkinForm::kMinimise:
      p.drawLine(QPointF(3.5, 10), QPointF(10.5, 10));
      break;
    case SeSkinForm::kMaximise:
      if (alternate) {
        p.drawRect(QRectF(3, 5, 6, 6));
        p.drawPolyline(QPolygonF{{5, 3}, {11, 3}, {11, 9}});
      } else {
        p.drawRect(QRectF(3, 3, 8, 8));
        p.drawLine(QPointF(3, 4), QPointF(11, 4));
      }
      break;
    case SeSkinForm::kClose:
      p.drawLine(QPointF(3.5, 3.5), QPointF(10.5, 10.5));
      p.drawLine(QPointF(10.5, 3.5), QPointF(3.5, 10.5));
      break;
    default:
      break;
  }
}

// Drawn at 1x and 2x so the caption stays crisp on dense screens.
QIcon ButtonIcon(SeSkinForm::Button button, bool alternate) {
  QIcon icon;
  for (const qreal ratio : {1.0, 2.0}) {
    // At ratio 2 the pixmap has 28 by 28 real pixels, but with the device pixel ratio set the
    // painter still works in 14 by 14 units, so the same drawing code fits both.
    QPixmap pixmap(QSize(14, 14) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    PaintButtonGlyph(p, button, alternate);
    // The painter has to finish before the pixmap is handed to the icon.
    p.end();
    icon.addPixmap(pixmap);
  }
  return icon;
}

// The prefix test also accepts platform names with a suffix, such as wayland-egl.
bool OnWayland() {
  return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

}  // namespace

std::unique_ptr<NotificationArea> SystemNotificationArea() {
  return std::make_unique<TrayArea>();
}

// The form becomes Qt parent of the skin, the caption and the menu and deletes them with itself,
// while the client is only positioned, shown and hidden. The buttons argument is a bit mask of
// Button values. The title is created inside the caption, so caption_ has to be initialised before
// title_.
SeSkinForm::SeSkinForm(QWidget* form, QWidget* client, int buttons, bool resizable)
    : QWidget(form),
      form_(form),
      client_(client),
      caption_(new QWidget(form)),
      title_(new QLabel(caption_)),
      menu_(new QMenu(form)),
      resizable_(resizable) {
  setObjectName(QStringLiteral("SeSkinForm1"));
  caption_->setObjectName(QStringLiteral("SeSkinCaption"));
  title_->setObjectName(QStringLiteral("SeSkinTitle"));
  // Changing a window flag hides a window that is already visible, so the skin belongs on the form
  // before the form is shown.
  form_->setWindowFlag(Qt::FramelessWindowHint);
  // Without tracking, move events would arrive only while a button is held, and the resize cursors
  // would not follow the pointer along the border.
  setMouseTracking(true);
  setAttribute(Qt::WA_NoSystemBackground);
  // The caption covers part of the skin, so its mouse events never reach the skin's own handlers;
  // eventFilter picks them up instead.
  caption_->installEventFilter(this);
  // Presses on the title text fall through to the caption, so the window can be dragged by its
  // title too.
  title_->setAttribute(Qt::WA_TransparentForMouseEvents);
  title_->setFont(theme::DesignFont(QStringLiteral("Tahoma"), 8, true));
  title_->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
  title_->setAccessibleName(QStringLiteral("Title"));

  auto* row = new QHBoxLayout(caption_);
  row->setContentsMargins(3, 0, 2, 0);
  row->setSpacing(2);
  // The stretch of 1 gives the title all spare width, which pushes the buttons added after it to
  // the right end.
  row->addWidget(title_, 1);
  for (int i = 0; i < 6; ++i) {
    const ButtonInfo& info = kButtons[i];
    if ((buttons & info.button) == 0) continue;
    auto* button = new QToolButton(caption_);
    button->setObjectName(QLatin1String(info.objectName));
    button->setAccessibleName(QLatin1String(info.accessibleName));
    button->setAccessibleDescription(QLatin1String(info.toolTip));
    button->setToolTip(QLatin1String(info.toolTip));
    button->setIcon(ButtonIcon(info.button, false));
    button->setIconSize(QSize(14, 14));
    button->setFixedSize(17, 15);
    button->setAutoRaise(true);
    // The Tab key reaches the buttons, but a mouse click on one does not take the focus away from
    // the client.
    button->setFocusPolicy(Qt::TabFocus);
    button->setStyleSheet(QStringLiteral(
        "QToolButton { border: 1px solid #2b3f6b; border-radius: 3px; background: "
        "qlineargradient(x1:0,y1:0,x2:0,y2:1,stop:0 #6d8fc8,stop:1 #31518c); }"
        "QToolButton:hover { background: qlineargradient(x1:0,y1:0,x2:0,y2:1,stop:0 #8fb0e6,"
        "stop:1 #4068b0); }"
        "QToolButton:focus { border: 1px solid #ffffff; }"
        "QToolButton:disabled { background: #5a6a88; }"));
    buttons_[i] = button;
    // The window menu sits left of the title, the others right of it.
    if (info.button == kSystemMenu) {
      row->insertWidget(0, button);
    } else {
      row->addWidget(button);
    }
    switch (info.button) {
      case kSystemMenu:
        connect(button, &QToolButton::clicked, this, [this, button] {
          ShowSystemMenu(button->mapToGlobal(QPoint(0, button->height())));
        });
        break;
      case kRollUp:
        connect(button, &QToolButton::clicked, this, [this] { rolledUp_ ? RollDown() : RollUp(); });
        break;
      case kTray:
        connect(button, &QToolButton::clicked, this, [this] { SendToNotificationArea(); });
        break;
      case kMinimise:
        connect(button, &QToolButton::clicked, this, [this] { Minimise(); });
        break;
      case kMaximise:
        connect(button, &QToolButton::clicked, this, [this] { ToggleMaximise(); });
        break;
      case kClose:
        connect(button, &QToolButton::clicked, form_, &QWidget::close);
        break;
      default:
        break;
    }
  }

  menu_->setObjectName(QStringLiteral("SeSkinSystemMenu"));
  // Adds one menu entry. A needs value of 0 keeps the entry visible; any other value ties it to a
  // caption button, so the buttons must be created before this runs. The text doubles as the
  // object name, by which UpdateButtons later finds the tray entry.
  auto addAction = [this](const QString& text, Button needs, auto slot) {
    QAction* action = menu_->addAction(text, this, slot);
    action->setObjectName(text);
    action->setVisible(needs == 0 || CaptionButton(needs) != nullptr);
    return action;
  };
  // A form of fixed size gets none of the size and placement entries, only Close.
  if (resizable_) {
    addAction(QStringLiteral("Restore"), Button(0), [this] {
      if (rolledUp_) RollDown();
      if (Maximised()) ToggleMaximise();
    });
    addAction(QStringLiteral("Roll up / down"), kRollUp,
              [this] { rolledUp_ ? RollDown() : RollUp(); });
    addAction(QStringLiteral("Minimise"), kMinimise, [this] { Minimise(); });
    addAction(QStringLiteral("Maximise"), kMaximise, [this] { ToggleMaximise(); });
    addAction(QStringLiteral("To the notification area"), kTray,
              [this] { SendToNotificationArea(); });
  }
  menu_->addSeparator();
  QAction* close = addAction(QStringLiteral("Close"), Button(0), [this] { form_->close(); });
  close->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F4));
  close->setShortcutContext(Qt::WindowShortcut);
  // Reachable without the menu too, where no window manager offers Alt+F4.
  form_->addAction(close);

  // The window menu from the keyboard, as on the desktops that draw their own frames.
  auto* shortcut = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Space), form_);
  connect(shortcut, &QShortcut::activated, this,
          [this] { ShowSystemMenu(caption_->mapToGlobal(QPoint(0, caption_->height()))); });

  form_->installEventFilter(this);
  // The skin spans the whole form, so it must lie at the bottom of the stack or it could cover the
  // client and take its clicks.
  lower();
  title_->setText(form_->windowTitle());
  UpdateButtons();
  Arrange();
}

// Removes an icon that is still showing, since its callback points into this object. An area
// supplied through SetNotificationArea is not owned here and must still exist at this point if the
// window is hidden behind it.
SeSkinForm::~SeSkinForm() {
  if (area_ != nullptr && inNotificationArea_) area_->Hide();
}

// Gives null for an unknown flag, and the constructor relies on the same answer for a button that
// was not requested.
QToolButton* SeSkinForm::CaptionButton(Button button) const {
  for (int i = 0; i < 6; ++i) {
    if (kButtons[i].button == button) return buttons_[i];
  }
  return nullptr;
}

QList<QWidget*> SeSkinForm::CaptionButtons() const {
  QList<QWidget*> list;
  for (QToolButton* button : buttons_) {
    if (button != nullptr) list << button;
  }
  return list;
}

// An inactive skin has no margins, so Arrange then gives the client the whole form.
QMargins SeSkinForm::FrameMargins() const {
  if (!active_) return {};
  return {kBorderLeft, kBorderTop, kBorderRight, kBorderBottom};
}

void SeSkinForm::SetSkinActive(bool active) {
  active_ = active;
  setVisible(active);
  caption_->setVisible(active);
  // Arrange comes after active_ is set because it reads the flag through FrameMargins.
  Arrange();
}

// The system's area is created on first need and kept; an area supplied from outside takes
// precedence.
NotificationArea& SeSkinForm::Area() {
  if (area_ == nullptr) {
    if (systemArea_ == nullptr) systemArea_ = SystemNotificationArea();
    area_ = systemArea_.get();
  }
  return *area_;
}

// The pointer is borrowed. Passing null makes the next Area() call fall back to the system's area.
void SeSkinForm::SetNotificationArea(NotificationArea* area) {
  area_ = area;
  UpdateButtons();
}

// Runs on each resize of the form, including every step of a roll animation. At the folded height
// of kBorderTop + kBorderBottom no height is left for the client.
void SeSkinForm::Arrange() {
  const QRect all = form_->rect();
  setGeometry(all);
  caption_->setGeometry(kBorderLeft, kCaptionTop, all.width() - kBorderLeft - kBorderRight,
                        kCaptionHeight);
  client_->setGeometry(all.marginsRemoved(FrameMargins()));
}

// Brings icons, names and the tray state in line with the flags. It can be called at any time and
// skips buttons that were not created, so each action that changes a flag simply calls it.
void SeSkinForm::UpdateButtons() {
  if (QToolButton* roll = CaptionButton(kRollUp); roll != nullptr) {
    roll->setIcon(ButtonIcon(kRollUp, rolledUp_));
    roll->setAccessibleName(rolledUp_ ? QStringLiteral("Roll down") : QStringLiteral("Roll up"));
  }
  if (QToolButton* max = CaptionButton(kMaximise); max != nullptr) {
    max->setIcon(ButtonIcon(kMaximise, Maximised()));
    max->setAccessibleName(Maximised() ? QStringLiteral("Restore") : QStringLiteral("Maximise"));
  }
  if (QToolButton* tray = CaptionButton(kTray); tray != nullptr) {
    // Without a tray the window must stay reachable: the button says so and does nothing.
    const bool available = Area().Available();
    tray->setEnabled(available);
    const QString why = available ? QString::fromLatin1(kButtons[2].toolTip)
                                  : QStringLiteral(
                                        "This desktop has no notification area; the "
                                        "window stays where it is");
    tray->setToolTip(why);
    tray->setAccessibleDescription(why);
    for (QAction* action : menu_->actions()) {
      // The entry is matched by the text it was created with; changing that text in the
      // constructor means changing it here as well.
      if (action->objectName() == QLatin1String("To the notification area")) {
        action->setEnabled(available);
      }
    }
  }
}

// The window counts as maximised either through the skin's own geometry change or through the
// state set by the window system, and the two are tracked separately.
bool SeSkinForm::Maximised() const {
  return ownMaximised_ || form_->isMaximized();
}

// ---- Roll-up, tray, minimise, maximise ----------------------------------------------------------

void SeSkinForm::AnimateHeight(int to, std::function<void()> done) {
  // With effects off or the form hidden, the final height is set and done runs before this
  // returns. Callers must therefore have their own state ready before calling.
  if (!Effects() || !form_->isVisible()) {
    form_->resize(form_->width(), to);
    done();
    return;
  }
  auto* animation = new QVariantAnimation(this);
  animation->setDuration(kRollMs);
  animation->setStartValue(form_->height());
  animation->setEndValue(to);
  animation->setEasingCurve(QEasingCurve::OutCubic);
  connect(animation, &QVariantAnimation::valueChanged, form_,
          [this](const QVariant& value) { form_->resize(form_->width(), value.toInt()); });
  connect(animation, &QVariantAnimation::finished, this, std::move(done));
  // Lets Rolling() see the animation in progress; the animation deletes itself once it stops.
  roll_ = animation;
  animation->start(QAbstractAnimation::DeleteWhenStopped);
}

bool SeSkinForm::Rolling() const {
  return roll_ != nullptr && roll_->state() == QAbstractAnimation::Running;
}

void SeSkinForm::RollUp() {
  // A fold in progress finishes first; its end state is what the next one starts from.
  if (rolledUp_ || !active_ || Rolling()) return;
  rolledUp_ = true;
  // Height and minimum size are saved before they are changed, because RollDown needs both. The
  // minimum must go, as a resize stops there: a form with a minimum height of 300 would stay at
  // 300 instead of shrinking to its caption.
  unrolledHeight_ = form_->height();
  unrolledMinimum_ = form_->minimumSize();
  form_->setMinimumHeight(0);
  client_->hide();
  UpdateButtons();
  AnimateHeight(kBorderTop + kBorderBottom, [] {});
}

void SeSkinForm::RollDown() {
  if (!rolledUp_ || Rolling()) return;
  rolledUp_ = false;
  UpdateButtons();
  // The minimum size returns only when the animation has ended; set earlier, it would make the
  // form jump to that height at once. The client stays hidden until there is room for it.
  AnimateHeight(unrolledHeight_, [this] {
    form_->setMinimumSize(unrolledMinimum_);
    client_->show();
  });
}

// Hides the window behind a tray icon. Availability is checked again here because the tray may
// have gone since the button was last refreshed; in that case the button is updated and the window
// stays.
void SeSkinForm::SendToNotificationArea() {
  if (inNotificationArea_) return;
  NotificationArea& area = Area();
  if (!area.Available()) {
    UpdateButtons();
    return;
  }
  inNotificationArea_ = true;
  QIcon icon = form_->windowIcon();
  // A form without an icon of its own borrows a glyph, so that there is something visible to
  // click.
  if (icon.isNull()) icon = QIcon(ImageList::Glyph(ImageList::kBlueDoubleArrow, 2.0));
  // The icon is put up before the form is hidden, so the way back exists first.
  area.Show(icon, form_->windowTitle(), [this] { RestoreFromNotificationArea(); });
  form_->hide();
}

void SeSkinForm::RestoreFromNotificationArea() {
  if (!inNotificationArea_) return;
  // Cleared before show(), because the Show event handled in eventFilter fades the window in only
  // when this flag is off. It also makes a repeated activation harmless to the state: the second
  // call returns at the top.
  inNotificationArea_ = false;
  Area().Hide();
  form_->show();
  form_->raise();
  form_->activateWindow();
}

void SeSkinForm::Minimise() {
  form_->showMinimized();
}

void SeSkinForm::ToggleMaximise() {
  if (rolledUp_) RollDown();
  // Wayland places windows itself: there the state is asked for; elsewhere the skin sets the
  // geometry, which also works on an X server without a window manager.
  if (OnWayland()) {
    // The exclusive or flips only the maximised bit and leaves the other window states as they
    // are.
    form_->setWindowState(form_->windowState() ^ Qt::WindowMaximized);
  } else if (ownMaximised_) {
    ownMaximised_ = false;
    // restoreGeometry_ has meaning only while ownMaximised_ is set; the branch below stores it
    // before enlarging the form.
    form_->setGeometry(restoreGeometry_);
  } else if (const QScreen* screen = form_->screen(); screen != nullptr) {
    restoreGeometry_ = form_->geometry();
    ownMaximised_ = true;
    form_->setGeometry(screen->availableGeometry());
  }
  // Setting the geometry raises no window state event, so the maximise button has to be refreshed
  // here.
  UpdateButtons();
}

void SeSkinForm::ShowSystemMenu(const QPoint& globalPos) {
  // popup() returns at once; the chosen entry runs later through its action.
  menu_->popup(globalPos);
}

// ---- Effects ------------------------------------------------------------------------------------

void SeSkinForm::FadeIn() {
  // A fade still running is stopped first, or two animations would write the opacity in turn. The
  // check for Effects() is left to the caller.
  if (fade_ != nullptr) fade_->stop();
  auto* animation = new QVariantAnimation(this);
  animation->setDuration(kFadeMs);
  animation->setStartValue(0.0);
  animation->setEndValue(1.0);
  connect(animation, &QVariantAnimation::valueChanged, form_,
          [this](const QVariant& value) { form_->setWindowOpacity(value.toDouble()); });
  fade_ = animation;
  // Set before the animation starts, so that the window does not flash fully opaque for a moment.
  form_->setWindowOpacity(0.0);
  animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// Returns false when there is nothing to fade; done is then not called and the caller has to carry
// on by itself. On true, done runs later, when the animation finishes.
bool SeSkinForm::FadeOut(std::function<void()> done) {
  if (!Effects() || !form_->isVisible() || form_->isMinimized()) return false;
  if (fade_ != nullptr) fade_->stop();
  auto* animation = new QVariantAnimation(this);
  animation->setDuration(kFadeMs);
  // Starts from the present opacity, so a fade-in cut short at 0.4 goes from 0.4 to 0 without a
  // jump.
  animation->setStartValue(form_->windowOpacity());
  animation->setEndValue(0.0);
  connect(animation, &QVariantAnimation::valueChanged, form_,
          [this](const QVariant& value) { form_->setWindowOpacity(value.toDouble()); });
  fadingOut_ = true;
  // FadingOut() already answers false while done runs. The opacity goes back to 1 only afterwards,
  // so that a window hidden by done is visible when shown again. Since form_ is used after the
  // call, done must not destroy the form or the skin.
  connect(animation, &QVariantAnimation::finished, this, [this, done = std::move(done)] {
    fadingOut_ = false;
    done();
    form_->setWindowOpacity(1.0);
  });
  fade_ = animation;
  animation->start(QAbstractAnimation::DeleteWhenStopped);
  return true;
}

bool SeSkinForm::FadingOut() const {
  return fadingOut_;
}

// ---- Painting, moving, resizing -----------------------------------------------------------------

void SeSkinForm::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QRect all = rect();
  const QColor outer(31, 46, 82);
  QLinearGradient band(0, 0, 0, kBorderTop);
  band.setColorAt(0, QColor(96, 128, 186));
  band.setColorAt(1, QColor(40, 66, 120));
  // The border ring and the caption band; the client paints the inside.
  QPainterPath ring;
  // Two nested rectangles in one path: under the default odd-even rule the inner one is left out
  // of the fill, which leaves just the frame.
  ring.addRect(all);
  ring.addRect(all.marginsRemoved(FrameMargins()));
  p.fillPath(ring, QColor(58, 86, 140));
  p.fillRect(QRect(0, 0, all.width(), kBorderTop), band);
  p.setPen(outer);
  // A one-pixel outline reaches one pixel past the rectangle's width, hence the -1: for a width of
  // 400 it covers columns 0 to 399.
  p.drawRect(all.adjusted(0, 0, -1, -1));
  // A light inner edge and a one-pixel shade right and below, the skin's raised look.
  p.setPen(QColor(150, 175, 220));
  p.drawLine(1, 1, all.width() - 3, 1);
  p.drawLine(1, 1, 1, all.height() - 3);
  p.setPen(QColor(20, 30, 56));
  p.drawLine(all.width() - 2, 1, all.width() - 2, all.height() - 2);
  p.drawLine(1, all.height() - 2, all.width() - 2, all.height() - 2);
}

// Tells which edges a press at this point would drag; an empty result means no resizing. Near a
// corner the neighbouring edge is added: on the left border of a window 300 high, y 290 is past
// 300 - 12 = 288, so the bottom edge joins the left one.
Qt::Edges SeSkinForm::EdgesAt(const QPoint& pos) const {
  Qt::Edges edges;
  // Folded and maximised windows have a saved size to return to, so their borders do not resize.
  if (!resizable_ || !active_ || rolledUp_ || Maximised()) return edges;
  const int w = width();
  const int h = height();
  const bool left = pos.x() < kBorderLeft;
  const bool right = pos.x() >= w - kBorderRight;
  const bool top = pos.y() < kCaptionTop;
  const bool bottom = pos.y() >= h - kBorderBottom;
  if (left || right) {
    edges |= left ? Qt::LeftEdge : Qt::RightEdge;
    if (pos.y() < kCornerGrip) edges |= Qt::TopEdge;
    if (pos.y() >= h - kCornerGrip) edges |= Qt::BottomEdge;
  }
  if (top || bottom) {
    edges |= top ? Qt::TopEdge : Qt::BottomEdge;
    if (pos.x() < kCornerGrip) edges |= Qt::LeftEdge;
    if (pos.x() >= w - kCornerGrip) edges |= Qt::RightEdge;
  }
  return edges;
}

namespace {
// Picks the cursor for a set of edges. Top-left and bottom-right share the falling diagonal: left
// and top are then both set or both unset. The other two corners get the rising one.
Qt::CursorShape CursorFor(Qt::Edges edges) {
  const bool h = edges & (Qt::LeftEdge | Qt::RightEdge);
  const bool v = edges & (Qt::TopEdge | Qt::BottomEdge);
  if (h && v) {
    const bool falling = ((edges & Qt::LeftEdge) != 0) == ((edges & Qt::TopEdge) != 0);
    return falling ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor;
  }
  if (h) return Qt::SizeHorCursor;
  if (v) return Qt::SizeVerCursor;
  return Qt::ArrowCursor;
}
}  // namespace

// The window system is asked to do the move first. If it agrees, drag_ stays as it is and no
// further work is done here; otherwise the start point and geometry are recorded and
// mouseMoveEvent moves the form.
void SeSkinForm::BeginMove(const QPoint& globalPos) {
  QWindow* window = form_->windowHandle();
  if (window != nullptr && window->startSystemMove()) return;
  drag_ = Drag::Move;
  dragStart_ = globalPos;
  dragGeometry_ = form_->geometry();
}

// Works like BeginMove, and also records which edges follow the pointer.
void SeSkinForm::BeginResize(Qt::Edges edges, const QPoint& globalPos) {
  QWindow* window = form_->windowHandle();
  if (window != nullptr && window->startSystemResize(edges)) return;
  drag_ = Drag::Resize;
  dragEdges_ = edges;
  dragStart_ = globalPos;
  dragGeometry_ = form_->geometry();
}

void SeSkinForm::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  // Edges are tested before the caption band, so the strip above kCaptionTop resizes and the rest
  // of the band moves the window.
  const Qt::Edges edges = EdgesAt(event->position().toPoint());
  if (edges != Qt::Edges()) {
    BeginResize(edges, event->globalPosition().toPoint());
  } else if (event->position().y() < kBorderTop) {
    BeginMove(event->globalPosition().toPoint());
  }
}

void SeSkinForm::mouseMoveEvent(QMouseEvent* event) {
  const QPoint global = event->globalPosition().toPoint();
  // Measured from the start of the drag, not from the last event, so that limits hit on the way
  // leave no lasting offset.
  const QPoint delta = global - dragStart_;
  if (drag_ == Drag::Move) {
    form_->move(dragGeometry_.topLeft() + delta);
  } else if (drag_ == Drag::Resize) {
    QRect g = dragGeometry_;
    // The form's minimum size counts, but never less than the borders plus 120 pixels of width.
    const QSize least = form_->minimumSize().expandedTo(
        QSize(kBorderLeft + kBorderRight + 120, kBorderTop + kBorderBottom));
    // The opposite edge stays put when the limit is reached. With left 100, right 499 and a least
    // width of 200, a pull of 300 gives min(400, 299), so the left edge stops at 299.
    if (dragEdges_ & Qt::LeftEdge) g.setLeft(qMin(g.left() + delta.x(), g.right() - least.width()));
    if (dragEdges_ & Qt::RightEdge)
      g.setRight(qMax(g.right() + delta.x(), g.left() + least.width()));
    if (dragEdges_ & Qt::TopEdge) g.setTop(qMin(g.top() + delta.y(), g.bottom() - least.height()));
    if (dragEdges_ & Qt::BottomEdge) {
      g.setBottom(qMax(g.bottom() + delta.y(), g.top() + least.height()));
    }
    form_->setGeometry(g);
  } else {
    setCursor(CursorFor(EdgesAt(event->position().toPoint())));
  }
}

void SeSkinForm::mouseReleaseEvent(QMouseEvent*) {
  drag_ = Drag::None;
}

// Follows the form and stands in for the caption's mouse handlers. Events of the form are only
// observed and go on to it, while the handled mouse events of the caption are consumed so they do
// not travel up to the form.
bool SeSkinForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == form_) {
    switch (event->type()) {
      case QEvent::Resize:
        Arrange();
        break;
      case QEvent::WindowTitleChange:
        title_->setText(form_->windowTitle());
        break;
      case QEvent::Show:
        // The state of the buttons is refreshed on each show as well, since a tray may have
        // appeared or gone in the meantime.
        if (Effects() && !inNotificationArea_) FadeIn();
        UpdateButtons();
        break;
      case QEvent::WindowStateChange:
        UpdateButtons();
        break;
      default:
        break;
    }
    return false;
  }
  if (watched == caption_) {
    // Only the mouse events below may be read as such; the caption sees other events too.
    auto* mouse = dynamic_cast<QMouseEvent*>(event);
    if (mouse == nullptr) return QWidget::eventFilter(watched, event);
    switch (event->type()) {
      case QEvent::MouseButtonPress:
        if (mouse->button() == Qt::LeftButton) {
          BeginMove(mouse->globalPosition().toPoint());
        } else if (mouse->button() == Qt::RightButton) {
          ShowSystemMenu(mouse->globalPosition().toPoint());
        }
        return true;
      case QEvent::MouseMove:
        // The move branch uses global positions only, so an event in the caption's own coordinates
        // can be passed on unchanged.
        if (drag_ == Drag::Move) mouseMoveEvent(mouse);
        return true;
      case QEvent::MouseButtonRelease:
        drag_ = Drag::None;
        return true;
      case QEvent::MouseButtonDblClick:
        // Double clicking maximises only where the maximise button exists, so the caption offers
        // nothing the buttons do not.
        if (mouse->button() == Qt::LeftButton && resizable_ && CaptionButton(kMaximise)) {
          ToggleMaximise();
        }
        return true;
      default:
        break;
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace zelta
