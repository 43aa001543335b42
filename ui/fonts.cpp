#include "fonts.h"

#include <fontconfig/fontconfig.h>

#include <QFont>
#include <QFontMetrics>
#include <system_error>

namespace brv {

void InstallFontSubstitutes() {
  QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"));
  QFont::insertSubstitution(QStringLiteral("Arial"), QStringLiteral("Liberation Sans"));
  QFont::insertSubstitution(QStringLiteral("MS Serif"), QStringLiteral("Liberation Serif"));
}

template <typename Work>
void FontWarmUp::start(Work work) {
  wait();
  try {
    thread_ = std::thread(std::move(work));
  } catch (const std::system_error&) {
    // No thread to spare: the same work is done when the first font is used.
  }
}

FontWarmUp::FontWarmUp() {
  start([] { FcInit(); });
}

void FontWarmUp::applicationReady() {
  // The face the window's texts are set in, under the name the substitutes
  // give it: listing the fonts and its fallbacks do not depend on the size.
  start([] { QFontMetrics(QFont(QStringLiteral("MS Sans Serif"))).height(); });
}

}  // namespace brv
