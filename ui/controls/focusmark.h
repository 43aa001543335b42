#pragma once
#include <QColor>
#include <QRect>

class QImage;
class QPainter;

namespace brv {

// The keyboard focus mark of our controls: a one-pixel frame in black or
// white, whichever stands out more from the ground it is drawn on. The
// better of the two is at least 4.5:1 from any colour, so the mark stays
// visible on the paper texture and on the dark button face alike.
QColor FocusMarkColour(const QColor& ground);
// The mean colour of `image` along the edge of `frame`: the ground a mark
// drawn there stands on.
QColor GroundAlong(const QImage& image, const QRect& frame);
void DrawFocusMark(QPainter& painter, const QRect& frame, const QColor& ground);

// WCAG's contrast ratio of two colours, 1 to 21.
double ContrastRatio(const QColor& a, const QColor& b);

}  // namespace brv
