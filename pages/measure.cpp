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
  LineBox box;
  std::size_t t = 0;
  while (t < tokens.size()) {
    if (tokens[t].blank) {  // blanks at a break are dropped
      ++t;
      continue;
    }
    LineBuilder line(font, tabWidth);
    // A line takes its first word whole, however wide.
    for (std::size_t k = tokens[t].begin; k < tokens[t].end; ++k) line.add(shown[k]);
    ++t;
    while (t < tokens.size()) {
      // Blanks go with the word after them: a line never ends in the blanks of a break.
      const std::size_t take = (tokens[t].blank && t + 1 < tokens.size()) ? 2 : 1;
      LineBuilder trial = line;
      for (std::size_t k = tokens[t].begin; k < tokens[t + take - 1].end; ++k) trial.add(shown[k]);
      if (trial.width() > width) break;
      line = std::move(trial);
      t += take;
    }
    box.lines.push_back(line.finish());
  }

  std::int64_t widest = 0;
  for (const BrokenLine& l : box.lines) widest = std::max<std::int64_t>(widest, l.width);
  box.Width = clampExtent(widest + 2);
  box.Height = clampExtent(static_cast<std::int64_t>(box.lines.size()) * font.lineHeight() + 2);
  return box;
}

}  // namespace brv
