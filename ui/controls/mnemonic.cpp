/*
 * Gathers the characters that ForEachShownCharacter reports into one string, ignoring the flag
 * beside each.
 */
#include "mnemonic.h"

#include "ampersand.h"

namespace brv {

QString ShownMnemonicText(const QString& text) {
  QString shown;
  shown.reserve(text.size());
  ForEachShownCharacter(text, [&](std::size_t i, bool) { shown += text[static_cast<qsizetype>(i)]; });
  return shown;
}

}  // namespace brv
