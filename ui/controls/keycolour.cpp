#include "keycolour.h"

namespace brv {

namespace {

// Every pixel of a 32-bit image, `opaque` added to each (RGB32 leaves its
// alpha byte unset), the key's pixels cleared.
void ClearKey(QImage& image, QRgb opaque) {
  const int w = image.width();
  const int h = image.height();
  const qsizetype stride = image.bytesPerLine();
  uchar* bits = image.bits();  // detaches once, not at every row
  const QRgb key = reinterpret_cast<const QRgb*>(bits + (h - 1) * stride)[0] | opaque;
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<QRgb*>(bits + y * stride);
    for (int x = 0; x < w; ++x) {
      const QRgb p = row[x] | opaque;
      row[x] = p == key ? 0 : p;
    }
  }
}

// A paletted image through a table of its 256 colours, as Qt converts it
// (missing entries included), the key's entries cleared: one pass that
// writes each pixel once.
QImage KeyedFromPalette(const QImage& image, QImage::Format format) {
  QImage entries(256, 1, QImage::Format_Indexed8);
  entries.setColorTable(image.colorTable());
  for (int i = 0; i < 256; ++i) entries.scanLine(0)[i] = static_cast<uchar>(i);
  entries = entries.convertToFormat(QImage::Format_ARGB32);
  const int h = image.height();
  const QRgb key = entries.pixel(image.constScanLine(h - 1)[0], 0);
  auto* table = reinterpret_cast<QRgb*>(entries.bits());
  for (int i = 0; i < 256; ++i) table[i] = table[i] == key ? 0 : table[i];
  entries.convertTo(format);
  const auto* colours = reinterpret_cast<const QRgb*>(entries.constBits());

  const int w = image.width();
  QImage out(w, h, format);
  if (out.isNull()) return out;
  out.setDotsPerMeterX(image.dotsPerMeterX());
  out.setDotsPerMeterY(image.dotsPerMeterY());
  for (int y = 0; y < h; ++y) {
    const uchar* from = image.constScanLine(y);
    auto* to = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < w; ++x) to[x] = colours[from[x]];
  }
  return out;
}

}  // namespace

QImage WithKeyColourTransparent(QImage image, QImage::Format format) {
  if (image.isNull() || image.width() == 0 || image.height() == 0) return {};
  // What our bitmaps decode to: 8-bit palettes and 32-bit pixels, each in
  // one pass. Measured on a 4096 x 4096 picture of 24 bits shown on a page
  // (bench/run): 143 ms and 196 MB beyond a tiny picture with a converted
  // copy keyed by a loop that asked the width at every pixel, and the pixmap
  // made from a third copy; 66 ms and 73 MB in place, against 58 ms for
  // Qt's own read, pixmap and draw and 64 MB of decoded pixels. Of 8 bits:
  // 84 ms and 147 MB, now 41 ms and 81 MB.
  if (image.format() == QImage::Format_Indexed8) return KeyedFromPalette(image, format);
  const bool opaque = image.format() == QImage::Format_RGB32;
  if (!opaque && image.format() != QImage::Format_ARGB32) image.convertTo(QImage::Format_ARGB32);
  if (image.isNull()) return {};
  ClearKey(image, opaque ? 0xFF000000u : 0u);
  // An opaque pixel is the same premultiplied or not.
  image.reinterpretAsFormat(opaque ? format : QImage::Format_ARGB32);
  if (image.format() != format) image.convertTo(format);
  return image;
}

}  // namespace brv
