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

void WarmFontFallbacks() {
  // Qt keeps the fallbacks by the face asked for, whatever the size or the
  // weight. Measured in Xvfb with openbox: the main thread ran 8.1M fewer
  // instructions to its first frame (of 63M), and painted it 0.6 ms sooner
  // (61 alternated starts); this thread is done before the accessibility
  // bus answers, and the peak memory is the same.
  for (const auto& [named, installed] : kSubstitutes)
    QFontMetrics(QFont(QString::fromLatin1(named))).height();
}

void MakeShownFonts(const QWidget* window) {
  // Qt keeps the fonts it made by thread, so the warm-up thread cannot make
  // these. Measured in Xvfb with openbox (41 alternated starts): the first
  // paint took 3 ms less, and the first frame came at 1.03 of the plain
  // label's, against 1.08; the fonts take about 2 ms while the manager maps
  // the window, and the peak memory is the same. The window's own font is
  // left out: only panels without text inherit it, and making it cost
  // 0.4 MB.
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
