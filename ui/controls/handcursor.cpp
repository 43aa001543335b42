#include "handcursor.h"

#include <QPixmap>

namespace brv {

QCursor HandCursor() { return QCursor(QPixmap(QStringLiteral(":/brv/handcur.png")), 6, 16); }

QCursor CursorForNumber(int number) {
  return number == crHandPoint ? HandCursor() : QCursor(Qt::ArrowCursor);
}

}  // namespace brv
