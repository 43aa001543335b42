/*
 * Compares whole ARGB32 pixels, so alpha takes part in the match as well.
 */
#include "keycolour.h"

namespace brv {

QImage WithKeyColourTransparent(const QImage& image) {
  if (image.isNull() || image.width() == 0 || image.height() == 0) return {};
  QImage out = image.convertToFormat(QImage::Format_ARGB32);
  // Read before the loop, which clears this pixel too when it reaches the last row.
  const QRgb key = out.pixel(0, out.height() - 1);
  for (int y = 0; y < out.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < out.width(); ++x)
      if (row[x] == key) row[x] = qRgba(0, 0, 0, 0);
  }
  return out;
}

}  // namespace brv
