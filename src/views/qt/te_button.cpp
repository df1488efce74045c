#include "views/qt/te_button.h"

#include <QEnterEvent>
#include <QPainter>
#include <QPainterPath>
#include <utility>

namespace zelta {

namespace {

constexpr int kFadeMs = 180;

QColor Mix(const QColor& a, const QColor& b, qreal t) {
  return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t,
                          a.greenF() + (b.greenF() - a.greenF()) * t,
                          a.blueF() + (b.blueF() - a.blueF()) * t);
}

}  // namespace

TeButton::TeButton(QWidget* parent) : QPushButton(parent) {
  setAttribute(Qt::WA_Hover);
  fade_.setDuration(kFadeMs);
  fade_.setEasingCurve(QEasingCurve::InOutQuad);
  connect(&fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    hoverLevel_ = value.toReal();
    update();
  });
}

void TeButton::FadeTo(qreal level) {
  fade_.stop();
  fade_.setStartValue(hoverLevel_);
  fade_.setEndValue(level);
  fade_.start();
}

void TeButton::enterEvent(QEnterEvent* event) {
  if (isEnabled()) FadeTo(1.0);
  QPushButton::enterEvent(event);
}

void TeButton::leaveEvent(QEvent* event) {
  FadeTo(0.0);
  QPushButton::leaveEvent(event);
}

void TeButton::paintEvent(QPaintEvent* /*event*/) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  const bool enabled = isEnabled();
  const qreal hover = enabled ? hoverLevel_ : 0.0;

  QColor top = Mix(QColor(250, 251, 254), QColor(255, 246, 214), hover);
  QColor bottom = Mix(QColor(200, 212, 234), QColor(255, 200, 90), hover);
  QColor border = Mix(QColor(70, 90, 140), QColor(190, 120, 20), hover);
  if (!enabled) {
    top = QColor(240, 240, 240);
    bottom = QColor(214, 214, 214);
    border = QColor(160, 160, 160);
  } else if (isDown()) {
    std::swap(top, bottom);
  }
  QLinearGradient face(0, 0, 0, height());
  face.setColorAt(0, top);
  face.setColorAt(1, bottom);
  p.setPen(QPen(border, 1.0));
  p.setBrush(face);
  p.drawRoundedRect(frame, 4, 4);
  if (hasFocus()) {
    p.setPen(QPen(border, 1.0, Qt::DotLine));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(frame.adjusted(3, 3, -3, -3), 2, 2);
  }
  p.setFont(font());
  p.setPen(enabled ? QColor(0, 0, 128) : QColor(140, 140, 140));
  const QRectF textBox = isDown() ? QRectF(rect()).translated(1, 1) : QRectF(rect());
  p.drawText(textBox, Qt::AlignCenter | Qt::TextShowMnemonic, text());
}

}  // namespace zelta
