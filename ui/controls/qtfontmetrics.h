#pragma once
#include <QFont>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QStringView>
#include <array>
#include <cstdint>

#include "measure.h"

namespace brv {

// Line breaking measured with the font the lines are drawn in, so the boxes
// the layout computes are the ones the text fills.
//
// A font drawn without kerning and without shaping (see LineFont) sets the
// characters of Latin text side by side, each at its own advance: a run of
// them is then exactly as wide as the sum of its characters, and each
// character is measured once for the life of this object. Runs with any other
// character (other scripts, combining marks, controls) are measured whole,
// shaped, as RunFont draws them.
class QtFontMetrics final : public FontMetrics {
 public:
  explicit QtFontMetrics(const QFont& font);
  int advance(std::u32string_view run) const override;
  int lineHeight() const override { return fm_.height(); }
  int averageCharWidth() const override;
  bool characterAdvances(std::u32string_view chars, std::int32_t* units) const override;
  const QFont& font() const { return font_; }

  // Whether `font` sets simple characters side by side, so that their
  // advances add up.
  static bool AddsUp(const QFont& font);

 private:
  static constexpr char32_t kCachedEnd = 0x250;  // Latin-1 and Latin Extended-A and -B

  std::int32_t unitsOf(char32_t simple) const;

  QFont font_;
  QFontMetrics fm_;
  QFontMetricsF fmf_;
  QFontMetrics shaped_;  // for runs that need shaping
  bool addsUp_;
  mutable int averageCharWidth_ = -1;  // Qt reads it from the font's tables at every call
  // Advances in 1/64 pixel, the unit Qt adds them in; -1 until measured.
  mutable std::array<std::int32_t, kCachedEnd> units_;
};

// `font` as page lines are measured and drawn: without kerning and without
// shaping, for runs that need no shaping (RunFont). Measured with the page
// change benchmark (offscreen, Latin pages, medians of 5, two runs each): a
// page change takes 270-278 us with it, 549-563 us with every run shaped and
// measured whole; a repaint of the window 239-254 us against 282-286 us.
QFont LineFont(QFont font);

// Whether no character of `text` needs shaping: Latin text, whose
// characters then stand side by side at their own advances.
bool NeedsNoShaping(QStringView text);

// The font a run of `text` is measured and drawn in: `lineFont` where no
// character needs shaping; otherwise `lineFont` shaped, so that joined
// scripts (Arabic, Persian, Urdu), marks and ligatures are set as their
// script requires.
QFont RunFont(const QFont& lineFont, QStringView text);

}  // namespace brv
