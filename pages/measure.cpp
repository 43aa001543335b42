#include "measure.h"

#include <algorithm>
#include <climits>
#include <cstdint>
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
};

template <typename Char>
void TakeOutAmpersands(std::basic_string_view<Char> text, ShownText& out) {
  auto at = [&](std::size_t i) {
    return static_cast<char32_t>(static_cast<std::make_unsigned_t<Char>>(text[i]));
  };
  const std::size_t n = std::min(text.size(), kLineTextMax);
  out.chars.reserve(n);
  ForEachShownCharacter(text.substr(0, n), [&](std::size_t i, bool underlined) {
    if (underlined) out.marks.push_back(out.chars.size());
    out.chars.push_back(at(i));
  });
}

ShownText Shown(std::string_view text) {
  ShownText out;
  // ASCII is the same in every decoding: its bytes are its characters.
  const bool ascii =
      std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii) {
    TakeOutAmpersands(text, out);
  } else {
    const std::u32string cps = ToCodePoints(DecodeText(text));
    TakeOutAmpersands(std::u32string_view(cps), out);
  }
  if (out.chars.empty()) out.chars.push_back(U' ');
  return out;
}

// Characters [begin, end) of the shown text laid out from x = 0 as one broken
// line: tabs split it into runs. The width is the line's right edge, as
// LineWidth gives it.
BrokenLine BuildLine(const ShownText& shown, std::size_t begin, std::size_t end, const FontMetrics& font,
                     std::int64_t tabWidth) {
  const std::u32string_view all(shown.chars);
  BrokenLine line;
  std::int64_t x = 0;
  std::int64_t doneRight = 0;
  std::size_t pos = begin;
  for (;;) {
    const std::size_t found = all.substr(0, end).find(U'\t', pos);
    const std::size_t stop = found == std::u32string_view::npos ? end : found;
    std::int64_t right = x;
    if (stop > pos) {
      TextRun run;
      run.x = clampExtent(x);
      run.text.assign(all.substr(pos, stop - pos));
      const auto first = std::lower_bound(shown.marks.begin(), shown.marks.end(), pos);
      for (auto m = first; m != shown.marks.end() && *m < stop; ++m) run.underlined.push_back(*m - pos);
      right = x + font.advance(run.text);
      line.runs.push_back(std::move(run));
      if (stop != end) {
        doneRight = std::max(doneRight, right);
        x = std::max(x, std::min(right, kMaxExtent));
      }
    }
    if (stop == end) {
      line.width = clampExtent(std::max({x, right, doneRight}));
      return line;
    }
    if (tabWidth > 0) x = std::min<std::int64_t>((x / tabWidth + 1) * tabWidth, kMaxExtent);
    pos = stop + 1;
  }
}

// The width BuildLine gives for these characters, without building the runs.
std::int64_t LineWidth(std::u32string_view s, const FontMetrics& font, std::int64_t tabWidth) {
  std::int64_t x = 0;
  std::int64_t doneRight = 0;
  for (;;) {
    const std::size_t tab = s.find(U'\t');
    const std::u32string_view run = s.substr(0, tab);
    if (tab == std::u32string_view::npos) {
      const std::int64_t right = run.empty() ? x : std::max(x, x + font.advance(run));
      return std::max(right, doneRight);
    }
    if (!run.empty()) {
      const std::int64_t right = x + font.advance(run);
      doneRight = std::max(doneRight, right);
      x = std::max(x, std::min(right, kMaxExtent));
    }
    if (tabWidth > 0) x = std::min<std::int64_t>((x / tabWidth + 1) * tabWidth, kMaxExtent);
    s.remove_prefix(tab + 1);
  }
}

struct Token {
  std::size_t begin, end;
  bool blank;
};

std::vector<Token> tokenize(std::u32string_view s) {
  std::vector<Token> tokens;
  tokens.reserve(s.size() / 2 + 1);
  std::size_t i = 0;
  // Blanks at the very start belong to the first word: they are kept.
  while (i < s.size() && s[i] == U' ') ++i;
  std::size_t start = 0;
  while (i < s.size()) {
    const bool blank = s[i] == U' ';
    std::size_t j = i;
    while (j < s.size() && (s[j] == U' ') == blank) ++j;
    tokens.push_back({start, j, blank});
    start = i = j;
  }
  if (start < s.size()) tokens.push_back({start, s.size(), false});  // only blanks
  return tokens;
}

}  // namespace

LineBox MeasureLine(std::string_view text, int width, const FontMetrics& font) {
  const ShownText shown = Shown(text);
  const std::u32string_view chars(shown.chars);

  std::int64_t tabWidth = std::int64_t{8} * font.averageCharWidth();
  if (tabWidth <= 0) tabWidth = font.advance(U" ");

  const std::vector<Token> tokens = tokenize(chars);
  std::vector<std::size_t> ends;
  ends.reserve(tokens.size() + 1);  // steps of every line fit without growing
  LineBox box;
  std::size_t t = 0;
  while (t < tokens.size()) {
    if (tokens[t].blank) {  // blanks at a break are dropped
      ++t;
      continue;
    }
    // A line takes its first word whole, however wide; then as many further
    // steps as fit. Blanks go with the word after them: a line never ends in
    // the blanks of a break. ends[k] is the token after k steps.
    ends.assign(1, t + 1);
    while (ends.back() < tokens.size()) {
      const std::size_t at = ends.back();
      ends.push_back(at + ((tokens[at].blank && at + 1 < tokens.size()) ? 2 : 1));
    }
    auto fits = [&](std::size_t steps) {
      const std::size_t begin = tokens[t].begin;
      return LineWidth(chars.substr(begin, tokens[ends[steps] - 1].end - begin), font, tabWidth) <= width;
    };
    // A longer line is never narrower, so the steps that fit are found by
    // halving: a handful of measurements per line instead of one per word,
    // which counts when measuring means shaping text.
    std::size_t fit = 0;
    std::size_t over = ends.size();  // the first count known not to fit
    if (fits(ends.size() - 1))
      fit = ends.size() - 1;
    else
      over = ends.size() - 1;
    while (fit + 1 < over) {
      const std::size_t mid = fit + (over - fit) / 2;
      (fits(mid) ? fit : over) = mid;
    }
    box.lines.push_back(BuildLine(shown, tokens[t].begin, tokens[ends[fit] - 1].end, font, tabWidth));
    t = ends[fit];
  }

  std::int64_t widest = 0;
  for (const BrokenLine& l : box.lines) widest = std::max<std::int64_t>(widest, l.width);
  box.Width = clampExtent(widest + 2);
  box.Height = clampExtent(static_cast<std::int64_t>(box.lines.size()) * font.lineHeight() + 2);
  return box;
}

}  // namespace brv
