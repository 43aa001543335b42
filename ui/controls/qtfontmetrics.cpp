/*
 * Measures text widths for line breaking, adding up cached advances of single characters where the
 * font allows it and measuring the whole run otherwise. Measuring a run and choosing its font rest
 * on the same character test, so both agree on which runs are shaped. The caches fill from const
 * methods without a lock, so one object must not be used by two threads at once.
 */
#include "qtfontmetrics.h"

#include <QString>
#include <algorithm>
#include <cmath>

namespace brv {

namespace {

// Characters that no shaping, no script rule and no special width touches:
// printable ASCII and the Latin letters and signs up to U+024F, without the
// soft hyphen (shown only at a break).
bool IsSimple(char32_t c) { return (c >= 0x20 && c < 0x7F) || (c >= 0xA0 && c < 0x250 && c != 0xAD); }

// Clears only the no-shaping bit: kerning stays off if LineFont turned it off.
QFont Shaped(QFont font) {
  font.setStyleStrategy(static_cast<QFont::StyleStrategy>(font.styleStrategy() & ~QFont::PreferNoShaping));
  return font;
}

}  // namespace

bool NeedsNoShaping(QStringView text) {
  return std::all_of(text.begin(), text.end(), [](QChar c) { return IsSimple(c.unicode()); });
}

QFont RunFont(const QFont& lineFont, QStringView text) {
  return NeedsNoShaping(text) ? lineFont : Shaped(lineFont);
}

QtFontMetrics::QtFontMetrics(const QFont& font)
    : font_(font), fm_(font), fmf_(font), shaped_(Shaped(font)), addsUp_(AddsUp(font)) {
  // -1 marks an advance not measured yet, as 0 is a possible width.
  units_.fill(-1);
}

bool QtFontMetrics::AddsUp(const QFont& font) {
  return !font.kerning() && (font.styleStrategy() & QFont::PreferNoShaping) != 0 &&
         font.letterSpacing() == 0 && font.wordSpacing() == 0 && font.capitalization() == QFont::MixedCase;
}

int QtFontMetrics::averageCharWidth() const {
  if (averageCharWidth_ < 0) averageCharWidth_ = fm_.averageCharWidth();
  return averageCharWidth_;
}

std::int32_t QtFontMetrics::unitsOf(char32_t simple) const {
  std::int32_t& units = units_[simple];
  if (units < 0) {
    // An advance of 7.5 pixels is kept as 480, so fractions survive until the run is summed.
    units = static_cast<std::int32_t>(
        std::lround(fmf_.horizontalAdvance(QChar(static_cast<char16_t>(simple))) * 64));
  }
  return units;
}

bool QtFontMetrics::characterAdvances(std::u32string_view chars, std::int32_t* units) const {
  if (!addsUp_) return false;
  for (const char32_t c : chars) {
    // On false, the output may already be partly filled.
    if (!IsSimple(c)) return false;
    *units++ = unitsOf(c);
  }
  return true;
}

int QtFontMetrics::advance(std::u32string_view run) const {
  if (addsUp_) {
    std::int64_t sum = 0;
    bool simple = true;
    for (const char32_t c : run) {
      if (!IsSimple(c)) {
        simple = false;
        break;
      }
      sum += unitsOf(c);
    }
    if (simple) return PixelsOf(sum);
  }
  // Plain Latin text also comes here when the font's advances do not add up, for instance with
  // kerning on.
  const QString text = QString::fromUcs4(run.data(), static_cast<qsizetype>(run.size()));
  return (NeedsNoShaping(text) ? fm_ : shaped_).horizontalAdvance(text);
}

QFont LineFont(QFont font) {
  font.setKerning(false);
  font.setStyleStrategy(static_cast<QFont::StyleStrategy>(font.styleStrategy() | QFont::PreferNoShaping));
  return font;
}

}  // namespace brv
