#pragma once
// ImageList1: the sixteen 16 x 16 glyphs of the window, drawn with QPainter for the screen's pixel
// ratio so that they stay crisp on high-density displays.

#include <QPixmap>

#include "app/image_list_glyphs.h"

class QLabel;

namespace zelta {

// The glyphs' indexes (ImageList::kGreenLamp, ...) are every window's.
class ImageList : public ImageListGlyphs {
 public:
  static constexpr int kSize = 16;

  // A null pixmap for an index outside 0..15.
  static QPixmap Glyph(int index, qreal devicePixelRatio = 1.0);
};

// Draws a glyph into a picture control and remembers which one it shows (-1 after Clear), so the
// window's state can be read without looking at pixels.
void DrawGlyph(QLabel* image, int index);
void ClearPicture(QLabel* image);
int GlyphShown(const QLabel* image);

}  // namespace zelta
