/*
 * Draws the window's small pictures as vector shapes and puts them into labels. Glyph() makes a
 * transparent pixmap and hands its painter to Paint(), which picks the drawing function and
 * colours for the index. The shapes all use one 16 x 16 coordinate system, which the pixmap's
 * pixel ratio scales to real pixels. DrawGlyph() and ClearPicture() also store the index as a
 * property on the label, which is where GlyphShown() reads it back.
 */
#include "views/qt/image_list.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QtMath>
#include <utility>

namespace zelta {

namespace {

// The one key under which the label functions below write and read the index.
constexpr char kGlyphProperty[] = "glyph";

struct LampColours {
  QColor light, base, dark;
};

void Lamp(QPainter& p, const LampColours& c) {
  const QPointF centre(8.0, 8.0);
  // Soft drop shadow, rim, glass with a light falling from the upper left, and a glint.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0, 50));
  // Lies slightly right of and below the glass, and just fits: 8.8 + 7.2 reaches the bottom edge
  // at 16.
  p.drawEllipse(QPointF(8.4, 8.8), 7.2, 7.2);
  // Centre and focus sit up and left of the lamp's middle, which puts the highlight there. The
  // lower right rim is about 9.4 from the gradient's centre, beyond the radius of 8.5, so it takes
  // the dark colour.
  QRadialGradient glass(QPointF(6.2, 5.8), 8.5, QPointF(5.6, 5.0));
  glass.setColorAt(0.0, c.light);
  glass.setColorAt(0.55, c.base);
  glass.setColorAt(1.0, c.dark);
  p.setBrush(glass);
  p.setPen(QPen(c.dark.darker(130), 0.9));
  p.drawEllipse(centre, 6.6, 6.6);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 255, 255, 170));
  p.drawEllipse(QPointF(5.9, 5.2), 2.2, 1.5);
}

// The lit lamps carry a mark as well as their colour, so pass and fail differ without colour too.
void LampMark(QPainter& p, bool passed) {
  p.setBrush(Qt::NoBrush);
  const QColor shade(0, 0, 0, 120);
  // The wide dark stroke goes first and the narrow white one over it, leaving a 0.6 outline on
  // either side, (2.8 - 1.6) / 2, that keeps the mark readable on light glass.
  for (const auto& [colour, width] : {std::pair{shade, 2.8}, std::pair{QColor(Qt::white), 1.6}}) {
    p.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    if (passed) {
      p.drawPolyline(QPolygonF{{4.8, 8.2}, {7.0, 10.6}, {11.3, 5.4}});
    } else {
      p.drawLine(QPointF(5.3, 5.3), QPointF(10.7, 10.7));
      p.drawLine(QPointF(10.7, 5.3), QPointF(5.3, 10.7));
    }
  }
}

// Strokes the same path twice, the darker and wider pen first, so 0.7 of it shows as an edge on
// either side. The path stays unfilled because the painter arrives with its default empty brush.
void Tick(QPainter& p, const QColor& colour) {
  QPainterPath path;
  path.moveTo(2.5, 8.5);
  path.lineTo(6.2, 12.3);
  path.lineTo(13.5, 3.5);
  p.setPen(QPen(colour.darker(160), 3.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPath(path);
  p.setPen(QPen(colour, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPath(path);
}

void Cross(QPainter& p) {
  const QColor red(214, 34, 34);
  // Both dark strokes are drawn before the red ones; finishing one diagonal at a time would leave
  // a dark edge across the crossing.
  for (const auto& [pen, width] : {std::pair{red.darker(170), 3.8}, std::pair{red, 2.4}}) {
    p.setPen(QPen(pen, width, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(3.5, 3.5), QPointF(12.5, 12.5));
    p.drawLine(QPointF(12.5, 3.5), QPointF(3.5, 12.5));
  }
}

// Play and pause share the green face set up here; the last branch, reached from Paint() for
// kStop, replaces both pen and brush with red ones.
void MediaButton(QPainter& p, int index) {
  QLinearGradient face(0, 2, 0, 14);
  face.setColorAt(0, QColor(120, 210, 120));
  face.setColorAt(1, QColor(20, 120, 40));
  p.setPen(QPen(QColor(10, 70, 20), 0.9));
  p.setBrush(face);
  if (index == ImageList::kPlay) {
    QPolygonF triangle{{4.0, 2.5}, {13.5, 8.0}, {4.0, 13.5}};
    p.drawPolygon(triangle);
  } else if (index == ImageList::kPause) {
    p.drawRoundedRect(QRectF(3.5, 2.5, 3.5, 11), 0.8, 0.8);
    p.drawRoundedRect(QRectF(9.0, 2.5, 3.5, 11), 0.8, 0.8);
  } else {
    QLinearGradient red(0, 2, 0, 14);
    red.setColorAt(0, QColor(245, 120, 110));
    red.setColorAt(1, QColor(170, 20, 20));
    p.setPen(QPen(QColor(110, 10, 10), 0.9));
    p.setBrush(red);
    p.drawRoundedRect(QRectF(3.0, 3.0, 10, 10), 1.2, 1.2);
  }
}

// Painted from back to front, since each later part covers some of the earlier ones.
void OpenFolder(QPainter& p) {
  const QColor edge(140, 95, 10);
  // Back of the folder with its tab.
  QPainterPath back;
  back.moveTo(1.0, 3.5);
  back.lineTo(5.5, 3.5);
  back.lineTo(7.0, 5.0);
  back.lineTo(12.5, 5.0);
  back.lineTo(12.5, 13.5);
  back.lineTo(1.0, 13.5);
  back.closeSubpath();
  p.setPen(QPen(edge, 0.9));
  p.setBrush(QColor(222, 170, 50));
  p.drawPath(back);
  // A sheet inside.
  p.setPen(QPen(QColor(150, 150, 150), 0.7));
  p.setBrush(Qt::white);
  // Spans y from 6 to 11, but the flap starts at 7.8, so only the top strip stays visible.
  p.drawRect(QRectF(3.0, 6.0, 8.0, 5.0));
  // The front flap, opened towards the viewer.
  QLinearGradient front(0, 7, 0, 14);
  front.setColorAt(0, QColor(255, 222, 120));
  front.setColorAt(1, QColor(238, 182, 50));
  // Shares its bottom edge, x from 1 to 12.5 at y 13.5, with the back, and leans right towards the
  // top to look open.
  QPolygonF flap{{3.2, 7.8}, {15.0, 7.8}, {12.5, 13.5}, {1.0, 13.5}};
  p.setPen(QPen(edge, 0.9));
  p.setBrush(front);
  p.drawPolygon(flap);
  // The arrow: into the folder, green.
  QPainterPath arrow;
  arrow.moveTo(11.0, 0.6);
  arrow.lineTo(15.4, 3.6);
  arrow.lineTo(11.0, 6.6);
  arrow.lineTo(11.0, 4.8);
  arrow.lineTo(7.6, 4.8);
  arrow.lineTo(7.6, 2.4);
  arrow.lineTo(11.0, 2.4);
  arrow.closeSubpath();
  p.setPen(QPen(QColor(10, 90, 20), 0.7));
  p.setBrush(QColor(60, 180, 60));
  p.drawPath(arrow);
}

void DoubleArrow(QPainter& p) {
  QLinearGradient fill(0, 3, 0, 13);
  fill.setColorAt(0, QColor(110, 170, 255));
  fill.setColorAt(1, QColor(20, 70, 200));
  p.setPen(QPen(QColor(10, 35, 120), 0.9, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(fill);
  // Both slanted edges move 4.5 to the right by mid-height, so each arm is 3.5 wide throughout.
  // The first tip, at x 9, points into the second chevron's notch at x 12, and the second tip ends
  // at 15.5.
  for (double x : {1.0, 7.5}) {
    QPolygonF chevron{{x, 2.5},        {x + 3.5, 2.5}, {x + 8.0, 8.0},
                      {x + 3.5, 13.5}, {x, 13.5},      {x + 4.5, 8.0}};
    p.drawPolygon(chevron);
  }
}

void Lightning(QPainter& p) {
  // Runs from y 0.5 to 15.5, which leaves room within the 16 units for half of the 0.9 outline.
  QPolygonF bolt{{9.5, 0.5},  {3.0, 9.0}, {7.3, 9.0}, {5.5, 15.5},
                 {13.0, 6.3}, {8.6, 6.3}, {11.0, 0.5}};
  QLinearGradient fill(0, 0, 0, 16);
  fill.setColorAt(0, QColor(255, 245, 140));
  fill.setColorAt(1, QColor(245, 170, 0));
  p.setPen(QPen(QColor(150, 90, 0), 0.9, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(fill);
  p.drawPolygon(bolt);
}

// Expects a fresh painter in 16 x 16 coordinates. An index without a case draws nothing and leaves
// the pixmap transparent.
void Paint(QPainter& p, int index) {
  switch (index) {
    case ImageList::kPlay:
    case ImageList::kPause:
    case ImageList::kStop:
      MediaButton(p, index);
      break;
    case ImageList::kRedLamp:
      Lamp(p, {QColor(255, 150, 140), QColor(220, 30, 30), QColor(120, 0, 0)});
      LampMark(p, false);
      break;
    case ImageList::kGreenLamp:
      Lamp(p, {QColor(170, 255, 160), QColor(30, 190, 50), QColor(0, 90, 15)});
      LampMark(p, true);
      break;
    // From here on the lamps have no mark; colour alone tells them apart.
    case ImageList::kOrangeLamp:
      Lamp(p, {QColor(255, 210, 150), QColor(245, 130, 20), QColor(140, 60, 0)});
      break;
    case ImageList::kYellowLamp:
      Lamp(p, {QColor(255, 255, 190), QColor(245, 215, 30), QColor(150, 120, 0)});
      break;
    case ImageList::kGreyLamp:
      Lamp(p, {QColor(245, 245, 245), QColor(175, 175, 175), QColor(95, 95, 95)});
      break;
    case ImageList::kBlueLamp:
      Lamp(p, {QColor(170, 210, 255), QColor(40, 110, 230), QColor(0, 35, 120)});
      break;
    case ImageList::kPurpleLamp:
      Lamp(p, {QColor(230, 180, 255), QColor(150, 60, 200), QColor(70, 10, 100)});
      break;
    case ImageList::kGreenTick:
      Tick(p, QColor(40, 170, 40));
      break;
    case ImageList::kBlueTick:
      Tick(p, QColor(40, 100, 220));
      break;
    case ImageList::kRedCross:
      Cross(p);
      break;
    case ImageList::kOpenFolder:
      OpenFolder(p);
      break;
    case ImageList::kBlueDoubleArrow:
      DoubleArrow(p);
      break;
    case ImageList::kLightningBolt:
      Lightning(p);
      break;
    default:
      break;
  }
}

}  // namespace

QPixmap ImageList::Glyph(int index, qreal devicePixelRatio) {
  if (index < 0 || index >= kCount) return {};
  // A ratio of zero or less would give a pixmap without any pixels.
  if (devicePixelRatio <= 0) devicePixelRatio = 1.0;
  // Rounded up so that a fractional ratio does not cut off the edge: 16 x 1.25 is 20 pixels, 16 x
  // 1.1 = 17.6 becomes 18.
  const int side = qCeil(kSize * devicePixelRatio);
  QPixmap pixmap(side, side);
  // Must come before the painter is opened: it makes the painter work in 16 x 16 units whatever
  // the pixel count.
  pixmap.setDevicePixelRatio(devicePixelRatio);
  // A new pixmap's contents are undefined until it is filled.
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  Paint(painter, index);
  return pixmap;
}

void DrawGlyph(QLabel* image, int index) {
  // Uses the ratio the label has at this moment.
  image->setPixmap(ImageList::Glyph(index, image->devicePixelRatioF()));
  image->setProperty(kGlyphProperty, index);
}

void ClearPicture(QLabel* image) {
  image->clear();
  image->setProperty(kGlyphProperty, -1);
}

int GlyphShown(const QLabel* image) {
  const QVariant glyph = image->property(kGlyphProperty);
  // A label that was never drawn into has no such property and counts as empty, just like a
  // cleared one.
  return glyph.isValid() ? glyph.toInt() : -1;
}

}  // namespace zelta
