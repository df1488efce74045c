#include "artwork.h"

#include <initializer_list>

#include "resource_ids.h"

namespace zelta::win32 {

namespace {

constexpr int kGlyphCount = 16;
constexpr int kGlyphSide = 16;

HBITMAP Load(HINSTANCE instance, int id) {
  // A DIB section keeps the alpha bytes that a device-dependent bitmap would drop.
  return static_cast<HBITMAP>(
      LoadImageA(instance, MAKEINTRESOURCEA(id), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
}

SIZE SizeOf(HBITMAP bitmap) {
  BITMAP info{};
  if (bitmap == nullptr || GetObjectA(bitmap, sizeof info, &info) == 0) return {0, 0};
  return {info.bmWidth, info.bmHeight};
}

}  // namespace

Artwork::Artwork(HINSTANCE instance)
    : glyphs1x(Load(instance, IDB_GLYPHS_1X)),
      glyphs2x(Load(instance, IDB_GLYPHS_2X)),
      splash{Load(instance, IDB_SPLASH), Load(instance, IDB_SPLASH_2X)},
      logo{Load(instance, IDB_LOGO), Load(instance, IDB_LOGO_2X)},
      card{Load(instance, IDB_CARD), Load(instance, IDB_CARD_2X)} {}

Artwork::~Artwork() {
  for (HBITMAP bitmap : {glyphs1x, glyphs2x, splash.normal, splash.twice, logo.normal, logo.twice,
                         card.normal, card.twice}) {
    if (bitmap != nullptr) DeleteObject(bitmap);
  }
}

const Artwork::Sizes& Artwork::Of(Picture picture) const {
  switch (picture) {
    case Picture::Splash:
      return splash;
    case Picture::Logo:
      return logo;
    case Picture::Card:
      break;
  }
  return card;
}

void Artwork::Blend(HDC dc, HBITMAP bitmap, int x, int y, int width, int height, int sourceX,
                    int sourceY, int sourceWidth, int sourceHeight) {
  if (bitmap == nullptr || width <= 0 || height <= 0) return;
  HDC source = CreateCompatibleDC(dc);
  const HGDIOBJ previous = SelectObject(source, bitmap);
  const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  SetStretchBltMode(dc, HALFTONE);
  GdiAlphaBlend(dc, x, y, width, height, source, sourceX, sourceY, sourceWidth, sourceHeight,
                blend);
  SelectObject(source, previous);
  DeleteDC(source);
}

void Artwork::DrawGlyph(HDC dc, int index, int x, int y, int side) const {
  if (index < 0 || index >= kGlyphCount) return;
  // The strip drawn for high-density screens from one and a half times the design size on.
  const bool large = side * 2 >= kGlyphSide * 3 && glyphs2x != nullptr;
  const int cell = large ? kGlyphSide * 2 : kGlyphSide;
  Blend(dc, large ? glyphs2x : glyphs1x, x, y, side, side, index * cell, 0, cell, cell);
}

SIZE Artwork::PictureSize(Picture picture) const {
  return SizeOf(Of(picture).normal);
}

void Artwork::DrawPicture(HDC dc, Picture picture, int x, int y, int width, int height) const {
  // The larger drawing from one and a half times the design size on, as for the glyphs.
  const Sizes& sizes = Of(picture);
  const bool large = width * 2 >= SizeOf(sizes.normal).cx * 3 && sizes.twice != nullptr;
  HBITMAP bitmap = large ? sizes.twice : sizes.normal;
  const SIZE size = SizeOf(bitmap);
  Blend(dc, bitmap, x, y, width, height, 0, 0, size.cx, size.cy);
}

}  // namespace zelta::win32
