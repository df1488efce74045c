#pragma once
// The window's pictures as the resources hold them (32-bit, premultiplied alpha), drawn with
// alpha blending: ImageList1's glyphs, the splash picture, the logo (Image2) and the card (Image3).

#include "windows_api.h"

namespace zelta::win32 {

class Artwork {
 public:
  enum class Picture { Splash, Logo, Card };

  explicit Artwork(HINSTANCE instance);
  ~Artwork();
  Artwork(const Artwork&) = delete;
  Artwork& operator=(const Artwork&) = delete;

  // Glyph index (0..15) into the square at (x, y) of the given side; nothing for other indices.
  void DrawGlyph(HDC dc, int index, int x, int y, int side) const;
  // A picture stretched into the rectangle.
  void DrawPicture(HDC dc, Picture picture, int x, int y, int width, int height) const;
  // A picture's design size.
  SIZE PictureSize(Picture picture) const;

 private:
  static void Blend(HDC dc, HBITMAP bitmap, int x, int y, int width, int height, int sourceX,
                    int sourceY, int sourceWidth, int sourceHeight);

  HBITMAP glyphs1x = nullptr;
  HBITMAP glyphs2x = nullptr;
  // Each picture at the design size and at twice it, for screens of high density.
  struct Sizes {
    HBITMAP normal = nullptr;
    HBITMAP twice = nullptr;
  };
  const Sizes& Of(Picture picture) const;
  Sizes splash;
  Sizes logo;
  Sizes card;
};

}  // namespace zelta::win32
