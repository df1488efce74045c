#pragma once
// ImageList1: the sixteen 16 x 16 glyphs of the window, drawn with QPainter for the screen's pixel
// ratio so that they stay crisp on high-density displays.

#include <QPixmap>

class QLabel;

namespace zelta {

class ImageList {
 public:
  static constexpr int kCount = 16;
  static constexpr int kSize = 16;

  enum Index {
    kPlay = 0,
    kPause = 1,
    kStop = 2,
    kRedLamp = 3,
    kGreenLamp = 4,
    kOrangeLamp = 5,
    kYellowLamp = 6,
    kGreyLamp = 7,
    kBlueLamp = 8,
    kPurpleLamp = 9,
    kGreenTick = 10,
    kBlueTick = 11,
    kRedCross = 12,
    kOpenFolder = 13,
    kBlueDoubleArrow = 14,
    kLightningBolt = 15,
  };

  // A null pixmap for an index outside 0..15.
  static QPixmap Glyph(int index, qreal devicePixelRatio = 1.0);
};

// Draws a glyph into a picture control and remembers which one it shows (-1 after Clear), so the
// window's state can be read without looking at pixels.
void DrawGlyph(QLabel* image, int index);
void ClearPicture(QLabel* image);
int GlyphShown(const QLabel* image);

}  // namespace zelta
