#include "handcursor.h"

#include <QPixmap>

#include "ownimage.h"

namespace brv {

// Decoded once: every page line asks for it, and a cursor made afresh has a
// new pixmap, so it never compares equal to the one a line already shows.
// Kept to the end of the process, past the application object.
QCursor HandCursor() {
  static const QCursor* const hand = new QCursor(OwnKeyedPixmap(QStringLiteral(":/brv/handcur.bmp")), 6, 16);
  return *hand;
}

QCursor CursorForNumber(int number) {
  return number == crHandPoint ? HandCursor() : QCursor(Qt::ArrowCursor);
}

}  // namespace brv
