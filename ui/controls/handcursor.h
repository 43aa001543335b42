#pragma once
#include <QCursor>

namespace brv {

inline constexpr int kHandCursorNumber = 14000;

// The built-in hand pointer, hot spot at the fingertip.
QCursor HandCursor();

// The pointer a control shows for its pointer number: 14000 the hand, anything
// else the default arrow.
QCursor CursorForNumber(int number);

}  // namespace brv
