#pragma once
// The pictures of the two windows, drawn with QPainter at the screen's pixel ratio.

#include <QPixmap>

namespace zelta::artwork {

// The splash picture, 320 x 129: dark title band above, light status area below.
QPixmap SplashPicture(qreal devicePixelRatio = 1.0);
// Image2, the logo, 169 x 33.
QPixmap LogoPicture(qreal devicePixelRatio = 1.0);
// Image3, the decorative card behind the status labels, 209 x 183.
QPixmap DecorativePicture(qreal devicePixelRatio = 1.0);
// The program's icon, side x side: the disc of the other pictures.
QPixmap IconPicture(int side);

}  // namespace zelta::artwork
