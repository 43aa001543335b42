/*
 * Draws a one-pixel focus frame in black or white, chosen by the WCAG contrast of each against the
 * ground colour. DrawFocusMark() takes the ground as one colour, so a caller drawing over a
 * picture first gets the mean from GroundAlong().
 */
#include "focusmark.h"

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace brv {

namespace {

double Linear(double channel) {
  return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double Luminance(const QColor& c) {
  return 0.2126 * Linear(c.redF()) + 0.7152 * Linear(c.greenF()) + 0.0722 * Linear(c.blueF());
}

}  // namespace

double ContrastRatio(const QColor& a, const QColor& b) {
  const double la = Luminance(a);
  const double lb = Luminance(b);
  // The lighter colour goes on top, so the order of arguments does not matter; black and white
  // give 1.05 / 0.05 = 21.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor FocusMarkColour(const QColor& ground) {
  return ContrastRatio(ground, Qt::black) >= ContrastRatio(ground, Qt::white) ? QColor(Qt::black)
                                                                              : QColor(Qt::white);
}

QColor GroundAlong(const QImage& image, const QRect& frame) {
  const QRect edge = frame & image.rect();
  double r = 0, g = 0, b = 0;
  int n = 0;
  for (int y = edge.top(); y <= edge.bottom(); ++y) {
    for (int x = edge.left(); x <= edge.right(); ++x) {
      // Tested against the uncut frame, so a side lying outside the image adds no pixels, rather
      // than the image's border standing in for it.
      if (y != frame.top() && y != frame.bottom() && x != frame.left() && x != frame.right()) continue;
      const QColor c = image.pixelColor(x, y);
      r += c.redF();
      g += c.greenF();
      b += c.blueF();
      ++n;
    }
  }
  // A frame that misses the image leaves nothing to average; this also avoids dividing by zero.
  if (n == 0) return Qt::white;
  return QColor::fromRgbF(static_cast<float>(r / n), static_cast<float>(g / n), static_cast<float>(b / n));
}

void DrawFocusMark(QPainter& painter, const QRect& frame, const QColor& ground) {
  if (frame.isEmpty()) return;
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(QPen(FocusMarkColour(ground), 0));
  painter.setBrush(Qt::NoBrush);
  // A cosmetic pen draws a rectangle one pixel larger than it is.
  painter.drawRect(frame.adjusted(0, 0, -1, -1));
  painter.restore();
}

}  // namespace brv
