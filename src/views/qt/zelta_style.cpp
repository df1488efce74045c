#include "views/qt/zelta_style.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyleFactory>
#include <QStyleOption>

namespace zelta {

ZeltaStyle::ZeltaStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

void ZeltaStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                               QPainter* painter, const QWidget* widget) const {
  if (element != PE_IndicatorCheckBox) {
    QProxyStyle::drawPrimitive(element, option, painter, widget);
    return;
  }
  const bool enabled = option->state & State_Enabled;
  const bool on = option->state & State_On;
  const bool hover = enabled && (option->state & State_MouseOver);
  const QRectF box = QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5);

  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  QLinearGradient fill(box.topLeft(), box.bottomLeft());
  fill.setColorAt(0, enabled ? QColor(255, 255, 255) : QColor(238, 238, 238));
  fill.setColorAt(
      1, enabled ? (hover ? QColor(255, 228, 170) : QColor(214, 224, 242)) : QColor(222, 222, 222));
  painter->setPen(QPen(enabled ? QColor(40, 55, 110) : QColor(150, 150, 150), 1.0));
  painter->setBrush(fill);
  painter->drawRoundedRect(box, 2, 2);
  if (on) {
    const qreal w = box.width(), h = box.height();
    QPainterPath tick;
    tick.moveTo(box.left() + w * 0.22, box.top() + h * 0.52);
    tick.lineTo(box.left() + w * 0.42, box.top() + h * 0.74);
    tick.lineTo(box.left() + w * 0.80, box.top() + h * 0.26);
    painter->setPen(QPen(enabled ? QColor(0, 0, 128) : QColor(140, 140, 140), qMax(1.6, w / 6.5),
                         Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(tick);
  }
  painter->restore();
}

}  // namespace zelta
