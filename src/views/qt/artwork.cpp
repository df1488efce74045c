/*
 * Paints the program's pictures from code. Each picture function takes a transparent pixmap from
 * Canvas, paints background, disc and text over one another in that order where it has them, and
 * returns the result. Coordinates are in design units, which the pixmap's pixel ratio scales to
 * real pixels. Disc and Wordmark are shared by several pictures and restore the painter's state,
 * so the caller's pen, brush and clip survive them.
 */
#include "views/qt/artwork.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QtMath>

#include "views/qt/theme.h"

namespace zelta::artwork {

namespace {

// Rounds the real size up so that no part of the design is cut: 320 x 129 at a ratio of 1.5 gives
// 480 x 194 pixels. A ratio of zero or less counts as 1.
QPixmap Canvas(int width, int height, qreal devicePixelRatio) {
  if (devicePixelRatio <= 0) devicePixelRatio = 1.0;
  QPixmap pixmap(qCeil(width * devicePixelRatio), qCeil(height * devicePixelRatio));
  pixmap.setDevicePixelRatio(devicePixelRatio);
  // A new pixmap's content is undefined, and the pictures leave areas unpainted, such as the
  // card's corners.
  pixmap.fill(Qt::transparent);
  return pixmap;
}

QFont Face(int pixelSize, bool bold, bool italic = false) {
  QFont font = theme::DesignFont(QStringLiteral("Tahoma"), 8, bold);
  // Replaces the size given to DesignFont, so the text keeps its proportion to the picture
  // whatever the screen's dots per inch.
  font.setPixelSize(pixelSize);
  font.setItalic(italic);
  return font;
}

// An optical disc: silver face with a rainbow sheen, the clamping area and the hole.
void Disc(QPainter& p, const QPointF& centre, qreal radius, int alpha = 255) {
  p.save();
  // The constant part keeps the outline visible on small discs: a radius of 14.5 gives a width of
  // about 0.96, and 62 gives 2.15.
  p.setPen(QPen(QColor(90, 100, 120, alpha), radius / 40.0 + 0.6));
  QConicalGradient sheen(centre, 30);
  const QColor stops[] = {QColor(225, 228, 235), QColor(190, 215, 250), QColor(235, 205, 240),
                          QColor(250, 240, 190), QColor(200, 240, 215), QColor(225, 228, 235)};
  for (int i = 0; i < 6; ++i) {
    QColor c = stops[i];
    c.setAlpha(alpha);
    // The six stops lie at 0, 0.2 and so on up to 1. The first and last colours are equal, so the
    // sheen closes the circle without a seam.
    sheen.setColorAt(i / 5.0, c);
  }
  p.setBrush(sheen);
  p.drawEllipse(centre, radius, radius);
  p.setPen(QPen(QColor(255, 255, 255, alpha * 2 / 3), radius / 60.0 + 0.4));
  p.setBrush(Qt::NoBrush);
  // Five rings, at 0.50, 0.61, 0.72, 0.83 and 0.94 of the radius.
  for (qreal r = radius * 0.5; r < radius * 0.95; r += radius * 0.11) p.drawEllipse(centre, r, r);
  p.setPen(QPen(QColor(120, 125, 140, alpha), radius / 50.0 + 0.5));
  p.setBrush(QColor(235, 237, 242, alpha));
  p.drawEllipse(centre, radius * 0.34, radius * 0.34);
  p.setBrush(QColor(60, 70, 90, alpha));
  p.drawEllipse(centre, radius * 0.12, radius * 0.12);
  p.restore();
}

void Wordmark(QPainter& p, const QRectF& box, int pixelSize, const QColor& colour) {
  QFont font = Face(pixelSize, true);
  font.setLetterSpacing(QFont::AbsoluteSpacing, pixelSize / 8.0);
  QPainterPath text;
  text.addText(0, 0, font, QStringLiteral("ZELTA"));
  const QRectF bounds = text.boundingRect();
  p.save();
  // addText puts the baseline at y = 0, so the letters' real bounds are used to set their left
  // edge on the box and centre them vertically. The box neither scales nor cuts the text.
  p.translate(box.left() - bounds.left(), box.center().y() - bounds.center().y());
  p.setPen(QPen(colour.darker(250), pixelSize / 14.0));
  p.setBrush(colour);
  p.drawPath(text);
  p.restore();
}

}  // namespace

QPixmap SplashPicture(qreal devicePixelRatio) {
  constexpr int kWidth = 320, kHeight = 129, kBand = 52;
  QPixmap pixmap = Canvas(kWidth, kHeight, devicePixelRatio);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);

  QLinearGradient band(0, 0, 0, kBand);
  band.setColorAt(0, QColor(24, 44, 96));
  band.setColorAt(1, QColor(10, 22, 58));
  p.fillRect(QRectF(0, 0, kWidth, kBand), band);
  QLinearGradient lower(0, kBand, 0, kHeight);
  lower.setColorAt(0, QColor(246, 248, 252));
  lower.setColorAt(1, QColor(214, 222, 236));
  p.fillRect(QRectF(0, kBand, kWidth, kHeight - kBand), lower);
  // A bright rule between the two areas.
  QLinearGradient rule(0, 0, kWidth, 0);
  rule.setColorAt(0, QColor(255, 170, 30));
  rule.setColorAt(1, QColor(255, 90, 20));
  // Covers y from 50 to 53, across the seam at 52, so it has to be painted after both areas.
  p.fillRect(QRectF(0, kBand - 2, kWidth, 3), rule);

  Wordmark(p, QRectF(14, 12, 150, 34), 30, QColor(255, 255, 255));
  p.setPen(QColor(170, 195, 240));
  p.setFont(Face(10, false, true));
  p.drawText(QRectF(150, 28, 162, 16), Qt::AlignRight | Qt::AlignVCenter,
             QStringLiteral("optical drive self-test"));

  Disc(p, QPointF(292, 100), 23);
  // The disc reads: a beam from its rim towards the status line.
  p.setPen(QPen(QColor(40, 90, 200, 90), 1.0, Qt::DashLine));
  // The disc spans x from 269 to 315, so the beam's end at 262 stays clear of its rim.
  p.drawLine(QPointF(16, 108), QPointF(262, 108));
  p.setPen(QPen(QColor(120, 130, 150), 1.0));
  p.setBrush(Qt::NoBrush);
  // The half-unit inset puts the one-unit pen exactly on the outermost pixels at a ratio of 1; on
  // whole coordinates half of it would fall outside.
  p.drawRect(QRectF(0.5, 0.5, kWidth - 1, kHeight - 1));
  return pixmap;
}

QPixmap LogoPicture(qreal devicePixelRatio) {
  constexpr int kWidth = 169, kHeight = 33;
  QPixmap pixmap = Canvas(kWidth, kHeight, devicePixelRatio);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  Disc(p, QPointF(16.5, 16.5), 14.5);
  Wordmark(p, QRectF(37, 2, 80, 20), 19, QColor(24, 60, 150));
  p.setPen(QColor(80, 90, 110));
  p.setFont(Face(9, false, true));
  p.drawText(QRectF(38, 21, kWidth - 38, 11), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("drive self-test"));
  return pixmap;
}

QPixmap DecorativePicture(qreal devicePixelRatio) {
  constexpr int kWidth = 209, kHeight = 183;
  QPixmap pixmap = Canvas(kWidth, kHeight, devicePixelRatio);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF card(1.5, 1.5, kWidth - 3, kHeight - 3);
  QLinearGradient fill(0, 0, 0, kHeight);
  fill.setColorAt(0, QColor(255, 255, 255));
  fill.setColorAt(1, QColor(226, 233, 245));
  p.setPen(QPen(QColor(140, 155, 185), 1.0));
  p.setBrush(fill);
  p.drawRoundedRect(card, 8, 8);
  // A faint disc in the lower right corner, clipped by the card.
  QPainterPath clip;
  clip.addRoundedRect(card, 8, 8);
  // The disc reaches x = 241 and y = 219, beyond the 209 x 183 picture, and would otherwise paint
  // over the card's rounded corner.
  p.setClipPath(clip);
  Disc(p, QPointF(kWidth - 30, kHeight - 26), 62, 70);
  p.setClipping(false);
  // Thin rule under the status area.
  p.setPen(QPen(QColor(180, 192, 215), 1.0));
  p.drawLine(QPointF(14, 69.5), QPointF(kWidth - 14, 69.5));
  return pixmap;
}

QPixmap IconPicture(int side) {
  QPixmap pixmap = Canvas(side, side, 1.0);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  // The margin grows with the icon and leaves room for the outline: side 32 gives a radius of
  // 14.5, side 256 gives 119.5.
  Disc(p, QPointF(side / 2.0, side / 2.0), side / 2.0 - side / 32.0 - 0.5);
  return pixmap;
}

}  // namespace zelta::artwork
