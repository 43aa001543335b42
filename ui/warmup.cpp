#include "warmup.h"

#include <QFont>
#include <QFontMetrics>
#include <QString>
#include <system_error>

namespace brv {

StartWarmUp::StartWarmUp() {
  try {
    thread_ = std::thread([] {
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
