/*
 * Shows balloon-shaped hints in place of the plain tooltips of one window. BalloonHints watches
 * the whole application's events and remembers the hinted widget under the pointer in pending_.
 * Each pointer move before the hint shows restarts wakeUp_, so a hint appears once the pointer
 * rests; WakeUp then places the balloon and starts fallAsleep_, which hides it again.
 * Balloon::ShowAt works out the layout, and paintEvent draws from the values it stored.
 */
#include "views/qt/balloon_hints.h"

#include <QApplication>
#include <QBitmap>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <algorithm>

#include "views/qt/theme.h"

namespace zelta {

namespace {

constexpr int kPadding = BalloonMetrics::kPadding;
constexpr int kTail = BalloonMetrics::kTail;
constexpr int kShadow = BalloonMetrics::kShadow;
constexpr int kRadius = BalloonMetrics::kRadius;
const QColor kHintBackground = QColor::fromRgb(BalloonMetrics::kBackground);

QFont HintFont() {
  return theme::DesignFont(QStringLiteral("Tahoma"), 8);
}

// tailX is the tail's point; its base lies to the right, from one to two kTail further on, so the
// tail slants.
QPainterPath BalloonPath(const QRectF& body, bool tailUp, qreal tailX) {
  QPainterPath path;
  path.addRoundedRect(body, kRadius, kRadius);
  QPainterPath tail;
  if (tailUp) {
    tail.moveTo(tailX, body.top() - kTail);
    // The base reaches one unit into the body, so the union merges both into one outline with no
    // line between them.
    tail.lineTo(tailX + kTail, body.top() + 1);
    tail.lineTo(tailX + 2 * kTail, body.top() + 1);
  } else {
    tail.moveTo(tailX, body.bottom() + kTail);
    tail.lineTo(tailX + kTail, body.bottom() - 1);
    tail.lineTo(tailX + 2 * kTail, body.bottom() - 1);
  }
  tail.closeSubpath();
  return path.united(tail);
}

}  // namespace

Balloon::Balloon() : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint) {
  setObjectName(QStringLiteral("RzBalloonHints1"));
  // A deactivated window hides its hint, so a balloon that took the activation would make itself
  // vanish.
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFont(HintFont());
}

void Balloon::ShowAt(const QPoint& tip, const QString& text) {
  text_ = text;
  const QFontMetrics metrics(font());
  // Wraps at kTextWidth; the height of 4000 is only a generous limit, and the rectangle returned
  // is as large as the text needs.
  textRect_ = metrics.boundingRect(QRect(0, 0, kTextWidth, 4000), Qt::TextWordWrap, text);
  const QSize body(textRect_.width() + 2 * kPadding, textRect_.height() + 2 * kPadding);
  const QSize whole(body.width() + kShadow, body.height() + kTail + kShadow);

  // Below the pointer with the tail up; above it when the screen ends first.
  QRect available(0, 0, 1 << 15, 1 << 15);
  // A point on no screen gives null, and the large default area stays in use.
  if (const QScreen* screen = QGuiApplication::screenAt(tip); screen != nullptr) {
    available = screen->availableGeometry();
  }
  // With the area's bottom at 1079 and the tip at 1000, a balloon 79 high still opens downwards,
  // and one 80 high goes above.
  tailUp_ = tip.y() + whole.height() <= available.bottom();
  QPoint topLeft(tip.x() - kTail - BalloonMetrics::kTailLead,
                 tailUp_ ? tip.y() : tip.y() - whole.height());
  // The inner max keeps the upper limit from falling below the lower one, which std::clamp does
  // not allow. A balloon wider than the screen starts at its left edge.
  topLeft.setX(std::clamp(topLeft.x(), available.left(),
                          std::max(available.left(), available.right() - whole.width())));
  // Gives kTailLead when the balloon was not shifted. After a shift at the screen's edge the tail
  // moves the other way to stay by the pointer, but keeps off the rounded corners.
  tailX_ = std::clamp(tip.x() - topLeft.x() - kTail, kRadius, body.width() - kRadius - 2 * kTail);
  setGeometry(QRect(topLeft, whole));

  const QRectF bodyRect(0, tailUp_ ? kTail : 0, body.width(), body.height());
  const QPainterPath outline = BalloonPath(bodyRect, tailUp_, tailX_);
  // Shaped by a mask, so it needs no compositing window manager.
  QPainterPath shape = outline.united(outline.translated(kShadow, kShadow));
  setMask(QRegion(shape.toFillPolygon().toPolygon(), Qt::WindingFill));
  show();
  // show() does nothing for a balloon already visible, so new text needs its own repaint.
  update();
}

void Balloon::paintEvent(QPaintEvent* /*event*/) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Recovers the body from the widget's size by undoing the sums in ShowAt; the two must change
  // together, or the drawing no longer fits the mask.
  const QRectF body(0, tailUp_ ? kTail : 0, width() - kShadow, height() - kTail - kShadow);
  const QPainterPath outline = BalloonPath(body.adjusted(0.5, 0.5, -0.5, -0.5), tailUp_, tailX_);
  // The shadow, where the mask lets it show.
  p.fillRect(rect(), QColor::fromRgb(BalloonMetrics::kShadowColour));
  p.setPen(QPen(QColor::fromRgb(BalloonMetrics::kEdge), 1.0));
  p.setBrush(kHintBackground);
  p.drawPath(outline);
  p.setPen(QColor::fromRgb(BalloonMetrics::kText));
  p.setFont(font());
  p.drawText(textRect_.translated(kPadding, int(body.top()) + kPadding), Qt::TextWordWrap, text_);
}

BalloonHints::BalloonHints(QWidget* window) : QObject(window), window_(window) {
  setObjectName(QStringLiteral("RzBalloonHints1"));
  wakeUp_.setSingleShot(true);
  wakeUp_.setInterval(kDelayMs);
  connect(&wakeUp_, &QTimer::timeout, this, &BalloonHints::WakeUp);
  fallAsleep_.setSingleShot(true);
  fallAsleep_.setInterval(BalloonMetrics::kShownMs);
  connect(&fallAsleep_, &QTimer::timeout, this, &BalloonHints::Hide);
  // Pointer events go to the child widgets, so a filter on the window alone would miss them. The
  // application's filter sees other windows too, hence the window checks in HintOwner and
  // eventFilter.
  qApp->installEventFilter(this);
}

BalloonHints::~BalloonHints() {
  qApp->removeEventFilter(this);
  // The balloon has no parent widget that would delete it.
  delete balloon_;
}

const Balloon* BalloonHints::Shown() const {
  return balloon_ != nullptr && balloon_->isVisible() ? balloon_ : nullptr;
}

// Climbs from the widget to the window and takes the nearest one with a tooltip, so a child
// without its own shows its container's. Widgets of other windows get none.
QWidget* BalloonHints::HintOwner(QWidget* widget) const {
  if (widget == nullptr || widget->window() != window_) return nullptr;
  for (QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
    if (!w->toolTip().isEmpty()) return w;
    if (w == window_) break;
  }
  return nullptr;
}

bool BalloonHints::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::ToolTip:
      // The balloon replaces the plain tooltip of the window's controls.
      if (watched->isWidgetType() && HintOwner(static_cast<QWidget*>(watched)) != nullptr) {
        return true;
      }
      break;
    case QEvent::MouseMove: {
      if (!watched->isWidgetType()) break;
      const auto* mouse = static_cast<QMouseEvent*>(event);
      // No hint starts while a button is held, as in a drag.
      if (mouse->buttons() != Qt::NoButton) break;
      QWidget* owner = HintOwner(static_cast<QWidget*>(watched));
      if (owner == nullptr) {
        if (static_cast<QWidget*>(watched)->window() == window_) Hide();
        break;
      }
      // Moves within the widget leave a visible balloon where it is; before it shows, they restart
      // the wait below.
      if (owner == pending_ && Shown() != nullptr) break;
      if (owner != pending_) Hide();
      pending_ = owner;
      pendingPos_ = mouse->globalPosition().toPoint();
      wakeUp_.start();
      break;
    }
    case QEvent::Leave:
      if (watched == pending_.data()) {
        wakeUp_.stop();
        Hide();
        pending_ = nullptr;
      }
      break;
    case QEvent::MouseButtonPress:
    case QEvent::KeyPress:
    case QEvent::Wheel:
    case QEvent::WindowDeactivate:
      // pending_ is kept, so the next move over the same widget starts a new wait.
      wakeUp_.stop();
      Hide();
      break;
    default:
      break;
  }
  return false;
}

void BalloonHints::WakeUp() {
  // The widget may have been hidden while the timer ran.
  if (pending_ == nullptr || !pending_->isVisible()) return;
  if (balloon_ == nullptr) balloon_ = new Balloon;
  // The tooltip is read only now, so a text changed during the wait shows in its new form.
  balloon_->ShowAt(pendingPos_ + QPoint(0, BalloonMetrics::kBelowPointer), pending_->toolTip());
  fallAsleep_.start();
}

void BalloonHints::Hide() {
  fallAsleep_.stop();
  if (balloon_ != nullptr) balloon_->hide();
}

}  // namespace zelta
