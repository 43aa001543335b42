#pragma once
#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace brv {

inline constexpr std::size_t kLineTextMax = 255;  // characters measured and shown

// What the line breaking needs of a font, and nothing more.
class FontMetrics {
 public:
  virtual ~FontMetrics() = default;
  virtual int advance(std::u32string_view run) const = 0;  // pixels, no tabs in run
  virtual int lineHeight() const = 0;
  virtual int averageCharWidth() const = 0;
  // For a font that sets characters side by side, so that a run of them is
  // exactly PixelsOf(their advances added up): each character's advance in
  // 1/64 pixel into `units` (chars.size() of them), and true. False when
  // the font does not, or not for all of `chars`; advance() then measures.
  virtual bool characterAdvances(std::u32string_view /*chars*/, std::int32_t* /*units*/) const {
    return false;
  }
  // Whole pixels of `units` 1/64 pixels, halves up, as Qt rounds a run.
  static int PixelsOf(std::int64_t units) {
    return static_cast<int>(std::clamp<std::int64_t>((units + 32) >> 6, INT_MIN, INT_MAX));
  }
};

// A stretch of a broken line drawn from x (relative to the line's start); tabs
// split a line into runs.
struct TextRun {
  int x = 0;
  std::u32string text;                  // shown characters, ampersand prefixes taken out
  std::vector<std::size_t> underlined;  // indexes into text of the prefixed characters
  bool operator==(const TextRun&) const = default;
};

struct BrokenLine {
  std::vector<TextRun> runs;
  int width = 0;
  bool operator==(const BrokenLine&) const = default;
};

// The box a text line takes and the lines the window draws in it, each from
// the box's left edge, one font line height apart, one pixel in from the box.
struct LineBox {
  int Width = 0;
  int Height = 0;
  std::vector<BrokenLine> lines;
  bool operator==(const LineBox&) const = default;
};

// `text` is page file bytes (decoded here). Rules: the first 255 characters;
// "&" underlines the next character and "&&" shows one "&"; an empty text or a
// lone "&" measures as one blank; a tab goes to the next multiple of eight
// average character widths; lines break at blanks to fit `width`, a word wider
// than `width` stays whole; the box is widest line + 2 by lines x height + 2.
LineBox MeasureLine(std::string_view text, int width, const FontMetrics& font);

// A model font for tests and the authors' tools: every character cw pixels
// wide, line height lh.
class FixedMetrics final : public FontMetrics {
 public:
  FixedMetrics(int cw, int lh) : cw_(cw), lh_(lh) {}
  int advance(std::u32string_view run) const override {
    // Saturates rather than overflowing for absurd widths.
    const long long w = static_cast<long long>(cw_) * static_cast<long long>(run.size());
    return static_cast<int>(w > INT_MAX ? INT_MAX : w < INT_MIN ? INT_MIN : w);
  }
  int lineHeight() const override { return lh_; }
  int averageCharWidth() const override { return cw_; }

 private:
  int cw_;
  int lh_;
};

}  // namespace brv
