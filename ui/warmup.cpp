#include "warmup.h"

#include <fontconfig/fontconfig.h>

#include <QFont>
#include <QFontMetrics>
#include <QImageReader>
#include <QString>
#include <system_error>

namespace brv {

FontconfigWarmUp::FontconfigWarmUp() {
  try {
    done_ = std::async(std::launch::async, [] { FcInit(); }).share();
  } catch (const std::system_error&) {
    // No thread to spare: Qt reads the configuration when it first needs it.
  }
}

StartWarmUp::StartWarmUp(const FontconfigWarmUp& fontconfig) {
  try {
    thread_ = std::thread([done = fontconfig.done()] {
      // The first image read looks through the plugins; the icon is first.
      QImageReader(QStringLiteral(":/brv/mainicon16.png")).canRead();
      if (done.valid()) done.wait();
      // The face the window's texts are set in, under the name the
      // substitutes give it: the font list and the face's fallbacks do not
      // depend on the size.
      QFontMetrics(QFont(QStringLiteral("MS Sans Serif"))).height();
    });
  } catch (const std::system_error&) {
    // No thread to spare: the same work is done when it is first needed.
  }
}

}  // namespace brv
