// Measures a keyboard focus mark from two pictures of the same controls,
// without and with the focus.
#pragma once
#include <QImage>
#include <QPoint>
#include <QRect>
#include <algorithm>

#include "focusmark.h"

namespace brv {

// Each changed pixel of `focused` against `unfocused`, with the lowest
// contrast it has to what it covers and to the ground beside it: the
// unchanged pixels for which `ground` holds (all of them by default; a text
// the mark frames is not its ground).
struct Mark {
  QRect box;
  double covered = 21;  // to the pixels it replaced
  double beside = 21;   // to the unchanged pixels next to it
};

template <typename Ground>
Mark MeasureMark(const QImage& unfocused, const QImage& focused, Ground ground) {
  Mark m;
  auto changed = [&](int x, int y) { return unfocused.pixel(x, y) != focused.pixel(x, y); };
  for (int y = 0; y < focused.height(); ++y) {
    for (int x = 0; x < focused.width(); ++x) {
      if (!changed(x, y)) continue;
      m.box |= QRect(x, y, 1, 1);
      const QColor mark = focused.pixelColor(x, y);
      m.covered = std::min(m.covered, ContrastRatio(mark, unfocused.pixelColor(x, y)));
      for (QPoint d : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)}) {
        const QPoint q(x + d.x(), y + d.y());
        if (focused.rect().contains(q) && !changed(q.x(), q.y()) && ground(q))
          m.beside = std::min(m.beside, ContrastRatio(mark, focused.pixelColor(q)));
      }
    }
  }
  return m;
}

inline Mark MeasureMark(const QImage& unfocused, const QImage& focused) {
  return MeasureMark(unfocused, focused, [](QPoint) { return true; });
}

}  // namespace brv
