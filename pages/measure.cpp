#include "measure.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstring>
#include <optional>
#include <type_traits>

#include "ampersand.h"
#include "text.h"

namespace brv {
namespace {

// Keeps sizes sane whatever a font or a caller hands us.
constexpr std::int64_t kMaxExtent = INT_MAX / 4;

int clampExtent(std::int64_t v) {
  return static_cast<int>(std::clamp<std::int64_t>(v, -kMaxExtent, kMaxExtent));
}

// The characters a line shows: the first 255 characters of the text, decoded,
// with the ampersand prefixes taken out in the same pass. `marks` holds the
// indexes of the prefixed characters, in rising order.
struct ShownText {
  std::u32string chars;
  std::vector<std::size_t> marks;
  bool tabs = false;  // whether chars holds a tab: most lines have none
};

template <typename Char>
void TakeOutAmpersands(std::basic_string_view<Char> text, ShownText& out) {
  auto at = [&](std::size_t i) {
    return static_cast<char32_t>(static_cast<std::make_unsigned_t<Char>>(text[i]));
  };
  const std::size_t n = std::min(text.size(), kLineTextMax);
  out.chars.resize(n);
  char32_t* const first = out.chars.data();
  char32_t* put = first;
  ForEachShownCharacter(text.substr(0, n), [&](std::size_t i, bool underlined) {
    if (underlined) out.marks.push_back(static_cast<std::size_t>(put - first));
    *put++ = at(i);
  });
  out.chars.resize(static_cast<std::size_t>(put - first));
}

// Whether bytes are all ASCII, eight at a time.
bool IsAscii(std::string_view bytes) {
  std::uint64_t high = 0;
  std::size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + i, 8);
    high |= word;
  }
  for (; i < bytes.size(); ++i) high |= static_cast<unsigned char>(bytes[i]);
  return (high & 0x8080808080808080u) == 0;
}

// Bytes to the characters they are, sixteen at a time: the fixed-size inner
// loop becomes vector code.
void Widen(std::string_view bytes, char32_t* out) {
  std::size_t i = 0;
  for (; i + 16 <= bytes.size(); i += 16) {
    unsigned char block[16];
    std::memcpy(block, bytes.data() + i, 16);
    for (std::size_t k = 0; k < 16; ++k) out[i + k] = block[k];
  }
  for (; i < bytes.size(); ++i) out[i] = static_cast<unsigned char>(bytes[i]);
}

ShownText Shown(std::string_view text) {
  ShownText out;
  // ASCII is the same in every decoding, one byte a character: when the first
  // 255 bytes are ASCII they are the first 255 characters, whatever follows.
  const std::string_view head = text.substr(0, kLineTextMax);
  if (IsAscii(head)) {
    if (std::memchr(head.data(), '&', head.size()) == nullptr) {
      out.chars.resize(head.size());
      Widen(head, out.chars.data());
    } else {
      TakeOutAmpersands(head, out);
    }
    // An ampersand never takes a tab out, so the bytes tell.
    out.tabs = std::memchr(head.data(), '\t', head.size()) != nullptr;
  } else {
    const std::u32string cps = ToCodePoints(DecodeText(text));
    TakeOutAmpersands(std::u32string_view(cps), out);
    out.tabs = out.chars.find(U'\t') != std::u32string::npos;
  }
  if (out.chars.empty()) out.chars.push_back(U' ');
  return out;
}

// The width of a run [begin, end) of one line's shown characters. For a
// font that sets them side by side it is a difference of two sums of their
// advances, each character looked up once: the breaking measures many runs
// of the same characters (25K of the 4.65M instructions of the benchmark's
// page change went to adding them up afresh).
class RunWidths {
 public:
  RunWidths(std::u32string_view chars, const FontMetrics& font) : chars_(chars), font_(font) {
    std::array<std::int32_t, kLineTextMax> units;
    summed_ = chars.size() <= units.size() && font.characterAdvances(chars, units.data());
    if (!summed_) return;
    sums_[0] = 0;
    for (std::size_t i = 0; i < chars.size(); ++i) sums_[i + 1] = sums_[i] + units[i];
  }
  int operator()(std::size_t begin, std::size_t end) const {
    if (summed_) return FontMetrics::PixelsOf(sums_[end] - sums_[begin]);
    return font_.advance(chars_.substr(begin, end - begin));
  }

 private:
  std::u32string_view chars_;
  const FontMetrics& font_;
  bool summed_ = false;
  std::array<std::int64_t, kLineTextMax + 1> sums_;
};

// Characters [begin, end) of the shown text laid out from x = 0 as one broken
// line: tabs split it into runs. The width is the line's right edge, as
// LineWidth gives it; `known` is that width when already measured.
BrokenLine BuildLine(const ShownText& shown, std::size_t begin, std::size_t end, const RunWidths& width,
                     std::int64_t tabWidth, std::optional<std::int64_t> known) {
  const std::u32string_view all(shown.chars);
  BrokenLine line;
  std::int64_t x = 0;
  std::int64_t doneRight = 0;
  std::size_t pos = begin;
  for (;;) {
    const std::size_t found = shown.tabs ? all.substr(0, end).find(U'\t', pos) : std::u32string_view::npos;
    const std::size_t stop = found == std::u32string_view::npos ? end : found;
    std::int64_t right = x;
    if (stop > pos) {
      TextRun run;
      run.x = clampExtent(x);
      run.text.assign(all.substr(pos, stop - pos));
      const auto first = std::lower_bound(shown.marks.begin(), shown.marks.end(), pos);
      for (auto m = first; m != shown.marks.end() && *m < stop; ++m) run.underlined.push_back(*m - pos);
      // The last run's advance only makes the width, which may be known.
      if (stop != end || !known) right = x + width(pos, stop);
      line.runs.push_back(std::move(run));
      if (stop != end) {
        doneRight = std::max(doneRight, right);
        x = std::max(x, std::min(right, kMaxExtent));
      }
    }
    if (stop == end) {
      line.width = clampExtent(known ? *known : std::max({x, right, doneRight}));
      return line;
    }
    if (tabWidth > 0) x = std::min<std::int64_t>((x / tabWidth + 1) * tabWidth, kMaxExtent);
    pos = stop + 1;
  }
}

// The width BuildLine gives for characters [begin, end), without building
// the runs.
std::int64_t LineWidth(const ShownText& shown, std::size_t begin, std::size_t end, const RunWidths& width,
                       std::int64_t tabWidth) {
  if (begin >= end) return 0;
  if (!shown.tabs) return std::max<std::int64_t>(0, width(begin, end));
  const std::u32string_view all = std::u32string_view(shown.chars).substr(0, end);
  std::int64_t x = 0;
  std::int64_t doneRight = 0;
  for (std::size_t at = begin;;) {
    const std::size_t tab = all.find(U'\t', at);
    const std::size_t stop = tab == std::u32string_view::npos ? end : tab;
    if (tab == std::u32string_view::npos) {
      const std::int64_t right = stop == at ? x : std::max(x, x + width(at, stop));
      return std::max(right, doneRight);
    }
    if (stop != at) {
      const std::int64_t right = x + width(at, stop);
      doneRight = std::max(doneRight, right);
      x = std::max(x, std::min(right, kMaxExtent));
    }
    if (tabWidth > 0) x = std::min<std::int64_t>((x / tabWidth + 1) * tabWidth, kMaxExtent);
    at = tab + 1;
  }
}

// Breaks text that does not fit on one line (`whole` is its width).
void BreakLines(const ShownText& shown, int width, const RunWidths& widths, std::int64_t tabWidth,
                std::int64_t whole, LineBox& box) {
  const std::u32string_view chars(shown.chars);
  const std::size_t size = chars.size();
  // Words and blank runs alternate, a word first: blanks in front of the
  // first word belong to it, and blanks alone are one word. Token k is
  // [bound[k], bound[k + 1]); the odd ones are blanks.
  std::array<std::uint16_t, kLineTextMax + 1> bound;
  static_assert(kLineTextMax < UINT16_MAX);
  std::size_t tokens = 0;
  bound[0] = 0;
  std::size_t i = 0;
  while (i < size && chars[i] == U' ') ++i;
  if (i == size) bound[++tokens] = static_cast<std::uint16_t>(size);
  while (i < size) {
    const bool blank = chars[i] == U' ';
    std::size_t j = i;
    while (j < size && (chars[j] == U' ') == blank) ++j;
    bound[++tokens] = static_cast<std::uint16_t>(j);
    i = j;
  }

  std::size_t t = 0;
  while (t < tokens) {
    if (t % 2 == 1) {  // blanks at a break are dropped
      ++t;
      continue;
    }
    // A line takes its first word whole, however wide; then as many further
    // steps as fit. A step is a blank run with the word after it, or blanks
    // with no word after them: a line never ends in the blanks of a break.
    // After k steps the line ends before token after(k).
    const std::size_t steps = (tokens - t) / 2;
    auto after = [&](std::size_t k) { return std::min(t + 1 + 2 * k, tokens); };
    const std::size_t begin = bound[t];
    auto measure = [&](std::size_t k) { return LineWidth(shown, begin, bound[after(k)], widths, tabWidth); };
    // A longer line is never narrower, so the steps that fit are found by
    // halving: a handful of measurements per line instead of one per word,
    // which counts when measuring means shaping text. The first try is all
    // the rest, which for the first line is the whole text.
    std::size_t fit = 0;
    std::size_t over = steps + 1;  // the first count known not to fit
    std::optional<std::int64_t> fitWidth;
    const std::int64_t rest = t == 0 ? whole : measure(steps);
    if (rest <= width) {
      fit = steps;
      fitWidth = rest;
    } else {
      over = steps;
    }
    while (fit + 1 < over) {
      const std::size_t mid = fit + (over - fit) / 2;
      const std::int64_t w = measure(mid);
      if (w <= width) {
        fit = mid;
        fitWidth = w;
      } else {
        over = mid;
      }
    }
    box.lines.push_back(BuildLine(shown, begin, bound[after(fit)], widths, tabWidth, fitWidth));
    t = after(fit);
  }
}

}  // namespace

LineBox MeasureLine(std::string_view text, int width, const FontMetrics& font) {
  ShownText shown = Shown(text);

  std::int64_t tabWidth = std::int64_t{8} * font.averageCharWidth();
  if (tabWidth <= 0) tabWidth = font.advance(U" ");

  LineBox box;
  const RunWidths widths(shown.chars, font);
  const std::int64_t whole = LineWidth(shown, 0, shown.chars.size(), widths, tabWidth);
  if (whole > width) {
    BreakLines(shown, width, widths, tabWidth, whole, box);
  } else if (shown.tabs) {
    box.lines.push_back(BuildLine(shown, 0, shown.chars.size(), widths, tabWidth, whole));
  } else {
    // The common case: one line, one run, the shown text as it is.
    BrokenLine line;
    line.width = clampExtent(whole);
    line.runs.push_back(TextRun{0, std::move(shown.chars), std::move(shown.marks)});
    box.lines.push_back(std::move(line));
  }

  std::int64_t widest = 0;
  for (const BrokenLine& l : box.lines) widest = std::max<std::int64_t>(widest, l.width);
  box.Width = clampExtent(widest + 2);
  box.Height = clampExtent(static_cast<std::int64_t>(box.lines.size()) * font.lineHeight() + 2);
  return box;
}

}  // namespace brv
