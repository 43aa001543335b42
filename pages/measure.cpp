#include "measure.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "text.h"

namespace brv {
namespace {

// Keeps sizes sane whatever a font or a caller hands us.
constexpr std::int64_t kMaxExtent = INT_MAX / 4;

int clampExtent(std::int64_t v) {
  return static_cast<int>(std::clamp<std::int64_t>(v, -kMaxExtent, kMaxExtent));
}

// One character as shown, after the ampersand prefixes are taken out.
struct Shown {
  char32_t c;
  bool underlined;
};

std::vector<Shown> takeOutAmpersands(std::u32string_view text) {
  std::vector<Shown> out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != U'&') {
      out.push_back({text[i], false});
    } else if (i + 1 < text.size()) {
      // "&&" shows one plain "&"; "&x" shows x underlined.
      ++i;
      out.push_back({text[i], text[i] != U'&'});
    }
    // A trailing lone "&" shows nothing.
  }
  return out;
}

// Lays out shown characters [begin, end) from x = 0 as one broken line.
class LineBuilder {
 public:
  LineBuilder(const FontMetrics& font, std::int64_t tabWidth) : font_(&font), tabWidth_(tabWidth) {}

  void add(const Shown& s) {
    if (s.c == U'\t') {
      flush();
      if (tabWidth_ > 0) x_ = std::min<std::int64_t>((x_ / tabWidth_ + 1) * tabWidth_, kMaxExtent);
      runX_ = x_;
      return;
    }
    if (s.underlined) run_.underlined.push_back(run_.text.size());
    run_.text.push_back(s.c);
  }

  // Right edge of the line as it stands.
  std::int64_t width() const {
    std::int64_t right = x_;
    if (!run_.text.empty()) right = std::max(right, runX_ + font_->advance(run_.text));
    return std::max(right, doneRight_);
  }

  BrokenLine finish() {
    const std::int64_t w = width();
    flush();
    line_.width = clampExtent(w);
    return std::move(line_);
  }

 private:
  void flush() {
    if (run_.text.empty()) return;
    const std::int64_t right = runX_ + font_->advance(run_.text);
    doneRight_ = std::max(doneRight_, right);
    x_ = std::max(x_, std::min(right, kMaxExtent));
    run_.x = clampExtent(runX_);
    line_.runs.push_back(std::move(run_));
    run_ = TextRun{};
  }

  const FontMetrics* font_;
  std::int64_t tabWidth_;
  std::int64_t x_ = 0;     // pen position
  std::int64_t runX_ = 0;  // where the open run starts
  std::int64_t doneRight_ = 0;
  TextRun run_;
  BrokenLine line_;
};

// What LineBuilder's width() gives for these characters, without building
// the runs.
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

std::vector<Token> tokenize(const std::vector<Shown>& s) {
  std::vector<Token> tokens;
  std::size_t i = 0;
  // Blanks at the very start belong to the first word: they are kept.
  while (i < s.size() && s[i].c == U' ') ++i;
  std::size_t start = 0;
  while (i < s.size()) {
    const bool blank = s[i].c == U' ';
    std::size_t j = i;
    while (j < s.size() && (s[j].c == U' ') == blank) ++j;
    tokens.push_back({start, j, blank});
    start = i = j;
  }
  if (start < s.size()) tokens.push_back({start, s.size(), false});  // only blanks
  return tokens;
}

}  // namespace

LineBox MeasureLine(std::string_view text, int width, const FontMetrics& font) {
  std::u32string cps = ToCodePoints(DecodeText(text));
  if (cps.size() > kLineTextMax) cps.resize(kLineTextMax);
  std::vector<Shown> shown = takeOutAmpersands(cps);
  if (shown.empty()) shown.push_back({U' ', false});

  std::int64_t tabWidth = std::int64_t{8} * font.averageCharWidth();
  if (tabWidth <= 0) tabWidth = font.advance(U" ");

  const std::vector<Token> tokens = tokenize(shown);
  std::u32string chars;
  chars.reserve(shown.size());
  for (const Shown& c : shown) chars.push_back(c.c);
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
    std::vector<std::size_t> ends{t + 1};
    while (ends.back() < tokens.size()) {
      const std::size_t at = ends.back();
      ends.push_back(at + ((tokens[at].blank && at + 1 < tokens.size()) ? 2 : 1));
    }
    auto fits = [&](std::size_t steps) {
      const std::size_t begin = tokens[t].begin;
      return LineWidth(std::u32string_view(chars).substr(begin, tokens[ends[steps] - 1].end - begin), font,
                       tabWidth) <= width;
    };
    // A longer line is never narrower, so the steps that fit are found by
    // halving: a handful of measurements per line instead of one per word,
    // which counts when measuring means shaping text.
    std::size_t fit = 0;
    std::size_t over = ends.size();  // the first count known not to fit
    if (fits(ends.size() - 1)) fit = ends.size() - 1;
    else over = ends.size() - 1;
    while (fit + 1 < over) {
      const std::size_t mid = fit + (over - fit) / 2;
      (fits(mid) ? fit : over) = mid;
    }
    LineBuilder line(font, tabWidth);
    for (std::size_t k = tokens[t].begin; k < tokens[ends[fit] - 1].end; ++k) line.add(shown[k]);
    box.lines.push_back(line.finish());
    t = ends[fit];
  }

  std::int64_t widest = 0;
  for (const BrokenLine& l : box.lines) widest = std::max<std::int64_t>(widest, l.width);
  box.Width = clampExtent(widest + 2);
  box.Height = clampExtent(static_cast<std::int64_t>(box.lines.size()) * font.lineHeight() + 2);
  return box;
}

}  // namespace brv
