#include "fonts.h"

#include <QFont>
#include <QFontMetrics>
#include <QSet>
#include <QWidget>
#include <utility>

namespace brv {

namespace {

// The faces the window description names, and what is installed for them.
constexpr std::pair<const char*, const char*> kSubstitutes[] = {
    {"MS Sans Serif", "Liberation Sans"},
    {"Arial", "Liberation Sans"},
    {"MS Serif", "Liberation Serif"},
};

}  // namespace

void InstallFontSubstitutes() {
  for (const auto& [named, installed] : kSubstitutes)
    QFont::insertSubstitution(QString::fromLatin1(named), QString::fromLatin1(installed));
}

void MakeShownFonts(const QWidget* window) {
  // Qt keeps the fonts it made by thread, so the warm-up thread cannot make
  // these. Measured in Xvfb with openbox, three runs of 61 alternated
  // starts: from the show to the first frame 0.7 to 1.9 ms sooner (the
  // paint 2.4 ms shorter, the fonts about 1.7 ms while the manager maps the
  // window), the peak memory the same. The window's own font is left out:
  // only panels without text inherit it, and making it cost 0.4 MB.
  const QString own = window->font().key();
  QSet<QString> made;
  for (const QWidget* w : window->findChildren<QWidget*>()) {
    const QFont font = w->font();
    const QString key = font.key();
    if (!w->isVisible() || key == own || made.contains(key)) continue;
    made.insert(key);
    // Shaping a letter also loads what the face needs to shape the rest.
    QFontMetrics(font).horizontalAdvance(QLatin1Char('x'));
  }
}

}  // namespace brv
