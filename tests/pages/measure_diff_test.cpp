// MeasureLine against the plain line breaking it started from, kept here
// as the reference: the same boxes for every input, with fonts whose
// advances add up and fonts whose advances do not.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <string>
#include <type_traits>
#include <vector>

#include "ampersand.h"
#include "measure.h"
#include "text.h"

namespace brv {
namespace {

// The reference: the line breaking as first written, one line per step and
// the steps of every line counted afresh.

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

LineBox ReferenceMeasureLine(std::string_view text, int width, const FontMetrics& font) {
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

// Every run costs a few pixels more than its characters, as shaped text with
// side bearings does, and wide characters are wider.
class RunCostMetrics final : public FontMetrics {
 public:
  int advance(std::u32string_view run) const override {
    int w = run.empty() ? 0 : 5;
    for (const char32_t c : run) w += c < 0x80 ? 3 : 7;
    return w;
  }
  int lineHeight() const override { return 9; }
  int averageCharWidth() const override { return 4; }
};

// Longer runs can be narrower: the breaking must probe exactly as before to
// give the same lines.
class WobblyMetrics final : public FontMetrics {
 public:
  int advance(std::u32string_view run) const override {
    const int n = static_cast<int>(run.size());
    return 6 * n - 11 * (n % 4);
  }
  int lineHeight() const override { return 12; }
  int averageCharWidth() const override { return 0; }
};

// Characters set side by side at advances of fractions of a pixel, as a
// font without kerning or shaping sets Latin text; any other character makes
// a run that is measured whole. The breaking adds up the advances itself
// then, and must land on the widths advance() gives.
class SideBySideMetrics final : public FontMetrics {
 public:
  static std::int32_t Units(char32_t c) { return 3 * 64 + static_cast<std::int32_t>(c * 37 % 61); }
  int advance(std::u32string_view run) const override {
    std::int64_t units = 0;
    for (const char32_t c : run) {
      if (c >= 0x80) return 8 * static_cast<int>(run.size()) + 3;
      units += Units(c);
    }
    return PixelsOf(units);
  }
  bool characterAdvances(std::u32string_view chars, std::int32_t* units) const override {
    for (const char32_t c : chars) {
      if (c >= 0x80) return false;
      *units++ = Units(c);
    }
    return true;
  }
  int lineHeight() const override { return 13; }
  int averageCharWidth() const override { return 3; }
};

std::string Escaped(std::string_view s) {
  std::string out;
  for (const char c : s) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b < 0x7f) {
      out += c;
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", b);
      out += hex;
    }
  }
  return out;
}

class MeasureLineDiff : public ::testing::Test {
 protected:
  const FixedMetrics fixed{7, 16};
  const FixedMetrics zero{0, 0};
  const FixedMetrics huge{INT_MAX, 1};
  const RunCostMetrics runCost{};
  const WobblyMetrics wobbly{};
  const SideBySideMetrics sideBySide{};
  const FontMetrics* fonts[6] = {&fixed, &zero, &huge, &runCost, &wobbly, &sideBySide};

  void Compare(const std::string& text, int width) {
    for (std::size_t f = 0; f < std::size(fonts); ++f) {
      const bool same = MeasureLine(text, width, *fonts[f]) == ReferenceMeasureLine(text, width, *fonts[f]);
      ASSERT_TRUE(same) << "text \"" << Escaped(text) << "\" width " << width << " font " << f;
    }
  }
};

TEST_F(MeasureLineDiff, TrickyInputs) {
  const std::string words = "one two  three   four\tfive six &seven e&&ight nine ten eleven twelve";
  const std::vector<std::string> texts = {
      "",
      " ",
      "   ",
      "&",
      "&&",
      "&&&",
      "a&",
      "a",
      "  a",
      "a  ",
      "a b",
      "a  b  ",
      " a b c ",
      "\t",
      "\t\t",
      " \t ",
      "a\t b",
      "a \tb",
      "\ta b\t",
      "ab\tcd ef",
      "&a &b",
      "& a",
      "a &\tb",
      "&\t&",
      words,
      words + " " + words + " " + words + " " + words,  // past 255 characters
      std::string(300, 'a'),
      std::string(300, ' '),
      std::string(254, 'a') + "&b",
      std::string(254, 'a') + " b",
      std::string(255, 'a') + "\xe9",
      std::string(254, 'a') + "\xc3\xa9",
      std::string(200, 'a') + " \xc3\xa9 x",
      "caf\xe9 au lait",
      "\xc3\xa9t\xc3\xa9 \xc3\xa9t\xc3\xa9",
      "&\xc3\xa9t\xc3\xa9",
      "\x93quoted\x94 &x",
      "\xe2\x82\xac 5",
      "\xc3",
      "a\xc3 b",
  };
  for (const std::string& text : texts) {
    for (const int width : {INT_MIN, -5, 0, 1, 7, 20, 35, 56, 100, 525, INT_MAX}) Compare(text, width);
  }
}

TEST_F(MeasureLineDiff, ScrambledInputs) {
  // Pieces rather than bytes, so that whole UTF-8 characters come up as
  // often as broken ones.
  const char* const pieces[] = {"a", "b",  "xyz",      "Qwertyu",      " ",    "  ",   "\t",
                                "&", "&&", "\xc3\xa9", "\xe2\x82\xac", "\xe9", "\x93", "\xc3"};
  const std::size_t count = std::size(pieces);
  std::uint32_t seed = 2024;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    // Mostly ASCII, as page files are; now and then not.
    const bool ascii = next() % 3 != 0;
    const int len = static_cast<int>(next() % 160);
    for (int k = 0; k < len; ++k) text += pieces[next() % (ascii ? 9 : count)];
    for (const int width : {0, 1, static_cast<int>(next() % 150), 525, INT_MAX}) Compare(text, width);
  }
}

}  // namespace
}  // namespace brv
