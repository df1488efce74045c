#include "views/qt/skin_caption.h"

#include <QPainter>
#include <QPixmap>

namespace zelta {

namespace {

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

}  // namespace

// Drawn at 1x and 2x so the caption stays crisp on dense screens.
QIcon CaptionButtonIcon(SeSkinForm::Button button, bool alternate) {
  QIcon icon;
  for (const qreal ratio : {1.0, 2.0}) {
    QPixmap pixmap(QSize(14, 14) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    PaintButtonGlyph(p, button, alternate);
    p.end();
    icon.addPixmap(pixmap);
  }
  return icon;
}

}  // namespace zelta
