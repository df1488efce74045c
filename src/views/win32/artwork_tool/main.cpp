// zelta-artwork-tool OUTDIR: writes the Windows window's pictures, drawn by the Qt window's own art
// code, as files the resource compiler embeds:
//   glyphs-1x.bmp, glyphs-2x.bmp   ImageList1: the sixteen glyphs side by side, for screens of
//                                  normal and of high density
//   splash.bmp, logo.bmp, card.bmp   the splash picture, Image2 and Image3, and each at twice
//                                  the size (-2x.bmp) for screens of high density
//   zelta.ico   the program's icon
// Bitmaps are 32-bit bottom-up BI_RGB with premultiplied alpha, the layout AlphaBlend takes.

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "views/qt/artwork.h"
#include "views/qt/image_list.h"

namespace {

void Put16(QByteArray& out, std::uint16_t value) {
  out.append(static_cast<char>(value & 0xFF));
  out.append(static_cast<char>(value >> 8));
}

void Put32(QByteArray& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8)
    out.append(static_cast<char>((value >> shift) & 0xFF));
}

bool WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
    std::fprintf(stderr, "zelta-artwork-tool: cannot write %s\n", qPrintable(path));
    return false;
  }
  return true;
}

bool WriteBitmap(const QString& path, const QImage& picture) {
  const QImage image = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const std::uint32_t rowBytes = static_cast<std::uint32_t>(image.width()) * 4;
  const std::uint32_t pixelBytes = rowBytes * static_cast<std::uint32_t>(image.height());
  QByteArray out;
  // BITMAPFILEHEADER
  out.append("BM", 2);
  Put32(out, 14 + 40 + pixelBytes);
  Put32(out, 0);
  Put32(out, 14 + 40);
  // BITMAPINFOHEADER: 32 bits, BI_RGB, bottom-up.
  Put32(out, 40);
  Put32(out, static_cast<std::uint32_t>(image.width()));
  Put32(out, static_cast<std::uint32_t>(image.height()));
  Put16(out, 1);
  Put16(out, 32);
  Put32(out, 0);
  Put32(out, pixelBytes);
  Put32(out, 3780);
  Put32(out, 3780);
  Put32(out, 0);
  Put32(out, 0);
  for (int y = image.height() - 1; y >= 0; --y) {
    // ARGB32 in memory is B, G, R, A on a little-endian machine, as a DIB wants it.
    const uchar* row = image.constScanLine(y);
    for (std::uint32_t x = 0; x < rowBytes; x += 4) {
      const std::uint32_t pixel = *reinterpret_cast<const std::uint32_t*>(row + x);
      Put32(out, pixel);
    }
  }
  return WriteFile(path, out);
}

// An icon file whose images are PNG streams, one per size.
bool WriteIcon(const QString& path, const std::vector<QImage>& images) {
  std::vector<QByteArray> streams;
  for (const QImage& image : images) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    streams.push_back(png);
  }
  QByteArray out;
  Put16(out, 0);
  Put16(out, 1);
  Put16(out, static_cast<std::uint16_t>(images.size()));
  std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(images.size());
  for (std::size_t i = 0; i < images.size(); ++i) {
    const int side = images[i].width();
    out.append(static_cast<char>(side >= 256 ? 0 : side));
    out.append(static_cast<char>(side >= 256 ? 0 : side));
    out.append('\0');  // no palette
    out.append('\0');
    Put16(out, 1);
    Put16(out, 32);
    Put32(out, static_cast<std::uint32_t>(streams[i].size()));
    Put32(out, offset);
    offset += static_cast<std::uint32_t>(streams[i].size());
  }
  for (const QByteArray& stream : streams) out.append(stream);
  return WriteFile(path, out);
}

QImage GlyphStrip(qreal scale) {
  const int side = qRound(zelta::ImageList::kSize * scale);
  QImage strip(side * zelta::ImageList::kCount, side, QImage::Format_ARGB32_Premultiplied);
  strip.fill(Qt::transparent);
  QPainter painter(&strip);
  for (int index = 0; index < zelta::ImageList::kCount; ++index) {
    QImage glyph = zelta::ImageList::Glyph(index, scale).toImage();
    glyph.setDevicePixelRatio(1.0);
    painter.drawImage(index * side, 0, glyph);
  }
  return strip;
}

QImage Plain(const QPixmap& pixmap) {
  QImage image = pixmap.toImage();
  image.setDevicePixelRatio(1.0);
  return image;
}

}  // namespace

int main(int argc, char** argv) {
  // Fonts for the wordmark need a GUI application, which needs no screen offscreen.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: zelta-artwork-tool OUTDIR\n");
    return 2;
  }
  const QDir out(QString::fromLocal8Bit(argv[1]));
  if (!out.mkpath(QStringLiteral("."))) return 1;

  bool ok = true;
  for (int scale : {1, 2}) {
    ok = ok &&
         WriteBitmap(out.filePath(QStringLiteral("glyphs-%1x.bmp").arg(scale)), GlyphStrip(scale));
  }
  for (int scale : {1, 2}) {
    const QString suffix = scale == 1 ? QString() : QStringLiteral("-2x");
    ok = ok && WriteBitmap(out.filePath(QStringLiteral("splash%1.bmp").arg(suffix)),
                           Plain(zelta::artwork::SplashPicture(scale)));
    ok = ok && WriteBitmap(out.filePath(QStringLiteral("logo%1.bmp").arg(suffix)),
                           Plain(zelta::artwork::LogoPicture(scale)));
    ok = ok && WriteBitmap(out.filePath(QStringLiteral("card%1.bmp").arg(suffix)),
                           Plain(zelta::artwork::DecorativePicture(scale)));
  }
  std::vector<QImage> icons;
  for (int side : {16, 24, 32, 48, 256}) icons.push_back(Plain(zelta::artwork::IconPicture(side)));
  ok = ok && WriteIcon(out.filePath(QStringLiteral("zelta.ico")), icons);
  return ok ? 0 : 1;
}
