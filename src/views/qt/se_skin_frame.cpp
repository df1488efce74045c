// SeSkinForm's frame: painting it, and moving and resizing the form by its border and caption.

#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QWindow>

#include "views/qt/se_skin_form.h"

namespace zelta {

namespace {

// How far into the window a corner grip reaches beyond the border.
constexpr int kCornerGrip = 12;

}  // namespace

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
  ring.addRect(all);
  ring.addRect(all.marginsRemoved(FrameMargins()));
  p.fillPath(ring, QColor(58, 86, 140));
  p.fillRect(QRect(0, 0, all.width(), kBorderTop), band);
  p.setPen(outer);
  p.drawRect(all.adjusted(0, 0, -1, -1));
  // A light inner edge and a one-pixel shade right and below, the skin's raised look.
  p.setPen(QColor(150, 175, 220));
  p.drawLine(1, 1, all.width() - 3, 1);
  p.drawLine(1, 1, 1, all.height() - 3);
  p.setPen(QColor(20, 30, 56));
  p.drawLine(all.width() - 2, 1, all.width() - 2, all.height() - 2);
  p.drawLine(1, all.height() - 2, all.width() - 2, all.height() - 2);
}

Qt::Edges SeSkinForm::EdgesAt(const QPoint& pos) const {
  Qt::Edges edges;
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

void SeSkinForm::BeginMove(const QPoint& globalPos) {
  QWindow* window = form_->windowHandle();
  if (window != nullptr && window->startSystemMove()) return;
  drag_ = Drag::Move;
  dragStart_ = globalPos;
  dragGeometry_ = form_->geometry();
}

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
  const Qt::Edges edges = EdgesAt(event->position().toPoint());
  if (edges != Qt::Edges()) {
    BeginResize(edges, event->globalPosition().toPoint());
  } else if (event->position().y() < kBorderTop) {
    BeginMove(event->globalPosition().toPoint());
  }
}

void SeSkinForm::mouseMoveEvent(QMouseEvent* event) {
  const QPoint global = event->globalPosition().toPoint();
  const QPoint delta = global - dragStart_;
  if (drag_ == Drag::Move) {
    form_->move(dragGeometry_.topLeft() + delta);
  } else if (drag_ == Drag::Resize) {
    QRect g = dragGeometry_;
    const QSize least = form_->minimumSize().expandedTo(
        QSize(kBorderLeft + kBorderRight + 120, kBorderTop + kBorderBottom));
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
        if (drag_ == Drag::Move) mouseMoveEvent(mouse);
        return true;
      case QEvent::MouseButtonRelease:
        drag_ = Drag::None;
        return true;
      case QEvent::MouseButtonDblClick:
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
