#include "views/qt/te_msg.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "views/qt/se_skin_form.h"
#include "views/qt/te_button.h"
#include "views/qt/theme.h"

namespace zelta {

namespace {

QStyle::StandardPixmap IconOf(Dialogs::Kind kind) {
  switch (kind) {
    case Dialogs::Kind::Error:
      return QStyle::SP_MessageBoxCritical;
    case Dialogs::Kind::Warning:
      return QStyle::SP_MessageBoxWarning;
    case Dialogs::Kind::Question:
      return QStyle::SP_MessageBoxQuestion;
    case Dialogs::Kind::Information:
      break;
  }
  return QStyle::SP_MessageBoxInformation;
}

}  // namespace

QString TeMsgCaption(Dialogs::Kind kind) {
  switch (kind) {
    case Dialogs::Kind::Error:
      return QStringLiteral("Error");
    case Dialogs::Kind::Warning:
      return QStringLiteral("Warning");
    case Dialogs::Kind::Question:
      return QStringLiteral("Confirm");
    case Dialogs::Kind::Information:
      break;
  }
  return QStringLiteral("Information");
}

namespace {

// A window of ours that stays on top (the splash), or null.
const QWidget* OurWindowOnTop(const QWidget* box) {
  for (const QWidget* window : QApplication::topLevelWidgets()) {
    if (window != box && window->isVisible() &&
        (window->windowFlags() & Qt::WindowStaysOnTopHint) != 0) {
      return window;
    }
  }
  return nullptr;
}

}  // namespace

void KeepAboveOurWindows(QWidget* box) {
  if (OurWindowOnTop(box) != nullptr) box->setWindowFlag(Qt::WindowStaysOnTopHint);
}

TeMsg::TeMsg(QWidget* parent, Dialogs::Kind kind, const QString& text, const QColor& textColour)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
  setObjectName(QStringLiteral("TeMsg"));
  setWindowTitle(TeMsgCaption(kind));
  setModal(true);
  setStyleSheet(QStringLiteral(
      "#TeMsgClient { background: qlineargradient(x1:0,y1:0,x2:0,y2:1,stop:0 #e4ebf6,"
      "stop:1 #b7c6de); }"));

  auto* client = new QWidget(this);
  client->setObjectName(QStringLiteral("TeMsgClient"));
  client->setAttribute(Qt::WA_StyledBackground);

  auto* icon = new QLabel(client);
  icon->setObjectName(QStringLiteral("TeMsgIcon"));
  const int extent = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
  icon->setPixmap(style()->standardIcon(IconOf(kind), nullptr, this).pixmap(extent, extent));
  icon->setAccessibleName(TeMsgCaption(kind));

  message_ = new QLabel(client);
  message_->setObjectName(QStringLiteral("TeMsgText"));
  message_->setTextFormat(Qt::PlainText);
  message_->setText(text);
  message_->setWordWrap(false);
  message_->setFont(theme::DesignFont(QStringLiteral("Tahoma"), 8, true));
  message_->setStyleSheet(
      QStringLiteral("color: %1; background: transparent;").arg(textColour.name()));
  message_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  message_->setAccessibleName(text);

  // One OK, or Yes and No for a question (Escape and the close button answer No).
  const auto button = [&](const char* name, const QString& label) {
    auto* pushButton = new TeButton(client);
    pushButton->setObjectName(QLatin1String(name));
    pushButton->setText(label);
    pushButton->setFont(theme::DesignFont(QStringLiteral("Tahoma"), 8, true));
    pushButton->setMinimumSize(75, 25);
    return pushButton;
  };
  const bool question = kind == Dialogs::Kind::Question;
  ok_ = button(question ? "TeMsgYes" : "TeMsgOk",
               question ? QStringLiteral("&Yes") : QStringLiteral("OK"));
  ok_->setDefault(true);
  ok_->setAutoDefault(true);
  connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
  QPushButton* no = nullptr;
  if (question) {
    no = button("TeMsgNo", QStringLiteral("&No"));
    connect(no, &QPushButton::clicked, this, &QDialog::reject);
  }

  auto* body = new QHBoxLayout;
  body->setSpacing(12);
  body->addWidget(icon, 0, Qt::AlignTop);
  body->addWidget(message_, 1);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  buttons->addStretch();
  buttons->addWidget(ok_);
  if (no != nullptr) buttons->addWidget(no);
  buttons->addStretch();
  auto* column = new QVBoxLayout(client);
  column->setContentsMargins(14, 12, 14, 10);
  column->setSpacing(12);
  // The content in the middle when the box is made larger than it.
  column->addStretch();
  column->addLayout(body);
  column->addLayout(buttons);
  column->addStretch();

  skin_ = new SeSkinForm(this, client, SeSkinForm::kSystemMenu | SeSkinForm::kClose, false);
  // Not resizable: its size is the client's, frame around it.
  const QSize clientSize = client->sizeHint().expandedTo(QSize(220, 0));
  QSize outer = clientSize.grownBy(skin_->FrameMargins());
  // Over the splash it covers the splash whole.
  if (const QWidget* below = OurWindowOnTop(this)) {
    const int margin = SeSkinForm::kCoverMargin;
    outer =
        outer.expandedTo(below->frameGeometry().size().grownBy({margin, margin, margin, margin}));
  }
  setFixedSize(outer);
  QWidget* lastButton = no != nullptr ? static_cast<QWidget*>(no) : ok_;
  if (no != nullptr) setTabOrder(ok_, no);
  setTabOrder(lastButton, skin_->CaptionButton(SeSkinForm::kSystemMenu));
  setTabOrder(skin_->CaptionButton(SeSkinForm::kSystemMenu),
              skin_->CaptionButton(SeSkinForm::kClose));
  ok_->setFocus();
  KeepAboveOurWindows(this);
}

void TeMsg::showEvent(QShowEvent* event) {
  if (const QScreen* screen = QGuiApplication::primaryScreen(); screen != nullptr) {
    QRect frame = geometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
  }
  QDialog::showEvent(event);
}

}  // namespace zelta
