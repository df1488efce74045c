#include "views/qt/se_skin_form.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QScreen>
#include <QShortcut>
#include <QToolButton>
#include <QVariantAnimation>

#include "views/qt/image_list.h"
#include "views/qt/skin_caption.h"
#include "views/qt/theme.h"

namespace zelta {

namespace {

bool OnWayland() {
  return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

}  // namespace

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
  form_->setWindowFlag(Qt::FramelessWindowHint);
  setMouseTracking(true);
  setAttribute(Qt::WA_NoSystemBackground);
  caption_->installEventFilter(this);
  title_->setAttribute(Qt::WA_TransparentForMouseEvents);
  title_->setFont(theme::DesignFont(QStringLiteral("Tahoma"), 8, true));
  title_->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
  title_->setAccessibleName(QStringLiteral("Title"));

  auto* row = new QHBoxLayout(caption_);
  row->setContentsMargins(3, 0, 2, 0);
  row->setSpacing(2);
  row->addWidget(title_, 1);
  for (int i = 0; i < 6; ++i) {
    const CaptionButtonInfo& info = kCaptionButtons[i];
    if ((buttons & info.button) == 0) continue;
    auto* button = new QToolButton(caption_);
    button->setObjectName(QLatin1String(info.objectName));
    button->setAccessibleName(QLatin1String(info.accessibleName));
    button->setAccessibleDescription(QLatin1String(info.toolTip));
    button->setToolTip(QLatin1String(info.toolTip));
    button->setIcon(CaptionButtonIcon(info.button, false));
    button->setIconSize(QSize(14, 14));
    button->setFixedSize(17, 15);
    button->setAutoRaise(true);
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

  // The entries of the Windows window's menu, in its order and words.
  menu_->setObjectName(QStringLiteral("SeSkinSystemMenu"));
  menu_->setFont(theme::DesignFont(QStringLiteral("Tahoma"), 8));
  auto addAction = [this](const char* name, const QString& text, Button needs, auto slot) {
    QAction* action = menu_->addAction(text, this, slot);
    action->setObjectName(QLatin1String(name));
    action->setVisible(needs == 0 || CaptionButton(needs) != nullptr);
    return action;
  };
  if (resizable_) {
    addAction("Restore", QStringLiteral("&Restore"), Button(0), [this] {
      if (rolledUp_) RollDown();
      if (Maximised()) ToggleMaximise();
      if (form_->isMinimized()) form_->showNormal();
    });
    addAction("Minimize", QStringLiteral("Mi&nimize"), kMinimise, [this] { Minimise(); });
    addAction("Maximize", QStringLiteral("Ma&ximize"), kMaximise, [this] { ToggleMaximise(); });
    menu_->addSeparator();
    addAction("Roll up / down", QStringLiteral("R&oll up / down"), kRollUp,
              [this] { rolledUp_ ? RollDown() : RollUp(); });
    addAction("To the notification area", QStringLiteral("To the &notification area"), kTray,
              [this] { SendToNotificationArea(); });
  }
  menu_->addSeparator();
  QAction* close =
      addAction("Close", QStringLiteral("&Close"), Button(0), [this] { form_->close(); });
  close->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F4));
  close->setShortcutContext(Qt::WindowShortcut);
  menu_->setDefaultAction(close);
  // Reachable without the menu too, where no window manager offers Alt+F4.
  form_->addAction(close);
  connect(menu_, &QMenu::aboutToShow, this, &SeSkinForm::UpdateMenu);

  // The window menu from the keyboard: Alt+- (a window manager keeps Alt+Space for its own menu),
  // and Alt+Space where none does, as on the desktops that draw their own frames.
  for (const QKeyCombination key : {Qt::ALT | Qt::Key_Minus, Qt::ALT | Qt::Key_Space}) {
    auto* shortcut = new QShortcut(QKeySequence(key), form_);
    connect(shortcut, &QShortcut::activated, this,
            [this] { ShowSystemMenu(caption_->mapToGlobal(QPoint(0, caption_->height()))); });
  }

  form_->installEventFilter(this);
  lower();
  title_->setText(form_->windowTitle());
  UpdateButtons();
  Arrange();
}

SeSkinForm::~SeSkinForm() {
  if (area_ != nullptr && inNotificationArea_) area_->Hide();
}

QToolButton* SeSkinForm::CaptionButton(Button button) const {
  for (int i = 0; i < 6; ++i) {
    if (kCaptionButtons[i].button == button) return buttons_[i];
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

QMargins SeSkinForm::FrameMargins() const {
  if (!active_) return {};
  return {kBorderLeft, kBorderTop, kBorderRight, kBorderBottom};
}

void SeSkinForm::SetSkinActive(bool active) {
  active_ = active;
  setVisible(active);
  caption_->setVisible(active);
  Arrange();
}

NotificationArea& SeSkinForm::Area() {
  if (area_ == nullptr) {
    if (systemArea_ == nullptr) systemArea_ = SystemNotificationArea();
    area_ = systemArea_.get();
  }
  return *area_;
}

void SeSkinForm::SetNotificationArea(NotificationArea* area) {
  area_ = area;
  UpdateButtons();
}

void SeSkinForm::Arrange() {
  const QRect all = form_->rect();
  setGeometry(all);
  caption_->setGeometry(kBorderLeft, kCaptionTop, all.width() - kBorderLeft - kBorderRight,
                        kCaptionHeight);
  client_->setGeometry(all.marginsRemoved(FrameMargins()));
}

void SeSkinForm::UpdateButtons() {
  if (QToolButton* roll = CaptionButton(kRollUp); roll != nullptr) {
    roll->setIcon(CaptionButtonIcon(kRollUp, rolledUp_));
    roll->setAccessibleName(rolledUp_ ? QStringLiteral("Roll down") : QStringLiteral("Roll up"));
  }
  if (QToolButton* max = CaptionButton(kMaximise); max != nullptr) {
    max->setIcon(CaptionButtonIcon(kMaximise, Maximised()));
    max->setAccessibleName(Maximised() ? QStringLiteral("Restore") : QStringLiteral("Maximise"));
  }
  if (QToolButton* tray = CaptionButton(kTray); tray != nullptr) {
    // Without a tray the window must stay reachable: the button says so and does nothing.
    const bool available = Area().Available();
    tray->setEnabled(available);
    const QString why = available ? QString::fromLatin1(kCaptionButtons[2].toolTip)
                                  : QStringLiteral(
                                        "This desktop has no notification area; the "
                                        "window stays where it is");
    tray->setToolTip(why);
    tray->setAccessibleDescription(why);
    for (QAction* action : menu_->actions()) {
      if (action->objectName() == QLatin1String("To the notification area")) {
        action->setEnabled(available);
      }
    }
  }
}

bool SeSkinForm::Maximised() const {
  return ownMaximised_ || form_->isMaximized();
}

// ---- Roll-up, tray, minimise, maximise ----------------------------------------------------------

void SeSkinForm::AnimateHeight(int to, std::function<void()> done) {
  if (!Effects() || !form_->isVisible()) {
    form_->resize(form_->width(), to);
    done();
    return;
  }
  auto* animation = new QVariantAnimation(this);
  animation->setDuration(kRollDurationMs);
  animation->setStartValue(form_->height());
  animation->setEndValue(to);
  animation->setEasingCurve(QEasingCurve::OutCubic);
  connect(animation, &QVariantAnimation::valueChanged, form_,
          [this](const QVariant& value) { form_->resize(form_->width(), value.toInt()); });
  connect(animation, &QVariantAnimation::finished, this, std::move(done));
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
  AnimateHeight(unrolledHeight_, [this] {
    form_->setMinimumSize(unrolledMinimum_);
    client_->show();
  });
}

void SeSkinForm::SendToNotificationArea() {
  if (inNotificationArea_) return;
  NotificationArea& area = Area();
  if (!area.Available()) {
    UpdateButtons();
    return;
  }
  inNotificationArea_ = true;
  QIcon icon = form_->windowIcon();
  if (icon.isNull()) icon = QIcon(ImageList::Glyph(ImageList::kBlueDoubleArrow, 2.0));
  area.Show(icon, form_->windowTitle(), [this] { RestoreFromNotificationArea(); });
  form_->hide();
}

void SeSkinForm::RestoreFromNotificationArea() {
  if (!inNotificationArea_) return;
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
    form_->setWindowState(form_->windowState() ^ Qt::WindowMaximized);
  } else if (ownMaximised_) {
    ownMaximised_ = false;
    form_->setGeometry(restoreGeometry_);
  } else if (const QScreen* screen = form_->screen(); screen != nullptr) {
    restoreGeometry_ = form_->geometry();
    ownMaximised_ = true;
    form_->setGeometry(screen->availableGeometry());
  }
  UpdateButtons();
}

// What each entry can do now, as the Windows menu says it.
void SeSkinForm::UpdateMenu() {
  const bool maximised = Maximised();
  const bool minimised = form_->isMinimized();
  for (QAction* action : menu_->actions()) {
    const QString name = action->objectName();
    if (name == QLatin1String("Restore")) action->setEnabled(maximised || minimised || rolledUp_);
    if (name == QLatin1String("Minimize")) action->setEnabled(!minimised);
    if (name == QLatin1String("Maximize")) action->setEnabled(!maximised);
  }
}

void SeSkinForm::ShowSystemMenu(const QPoint& globalPos) {
  menu_->popup(globalPos);
}

// ---- Effects ------------------------------------------------------------------------------------

void SeSkinForm::FadeIn() {
  if (fade_ != nullptr) fade_->stop();
  auto* animation = new QVariantAnimation(this);
  animation->setDuration(kFadeDurationMs);
  animation->setStartValue(0.0);
  animation->setEndValue(1.0);
  connect(animation, &QVariantAnimation::valueChanged, form_,
          [this](const QVariant& value) { form_->setWindowOpacity(value.toDouble()); });
  fade_ = animation;
  form_->setWindowOpacity(0.0);
  animation->start(QAbstractAnimation::DeleteWhenStopped);
}

bool SeSkinForm::FadeOut(std::function<void()> done) {
  if (!Effects() || !form_->isVisible() || form_->isMinimized()) return false;
  if (fade_ != nullptr) fade_->stop();
  auto* animation = new QVariantAnimation(this);
  animation->setDuration(kFadeDurationMs);
  animation->setStartValue(form_->windowOpacity());
  animation->setEndValue(0.0);
  connect(animation, &QVariantAnimation::valueChanged, form_,
          [this](const QVariant& value) { form_->setWindowOpacity(value.toDouble()); });
  fadingOut_ = true;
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

}  // namespace zelta
