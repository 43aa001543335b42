#pragma once
#include <QString>

namespace brv {

// The text as shown, by the ampersand rule of ampersand.h.
QString ShownMnemonicText(const QString& text);

}  // namespace brv
