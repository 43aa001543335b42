#pragma once
#include <QCursor>

#include "pageview.h"

namespace brv {

// The built-in hand pointer, hot spot at the fingertip.
QCursor HandCursor();

// The pointer a control shows for its pointer number: crHandPoint the hand,
// anything else the default arrow.
QCursor CursorForNumber(int number);

}  // namespace brv
