#pragma once
#include <QString>

namespace brv {

// The text as shown with the ampersand prefix: "&x" shows "x", "&&" shows "&".
QString ShownMnemonicText(const QString& text);

}  // namespace brv
