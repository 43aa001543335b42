#include "mnemonic.h"

namespace brv {

QString ShownMnemonicText(const QString& text) {
  QString shown;
  shown.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] == QLatin1Char('&')) {
      if (++i == text.size()) break;
    }
    shown += text[i];
  }
  return shown;
}

}  // namespace brv
