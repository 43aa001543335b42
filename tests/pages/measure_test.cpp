/*
 * Runs MeasureLine on fixed texts and widths and compares the outcome with expected boxes. Render
 * flattens a LineBox into one string, so a single comparison covers the line breaks, run
 * positions, underlines and line widths; the outer size is checked apart. Separate tests vary the
 * average character width behind the tab stops and push the metrics to extremes. The last test
 * feeds in pseudo-random bytes and checks rules that hold for every box, since no expected text
 * exists for such input.
 */
#include "measure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <ostream>
#include <string>

#include "text.h"

namespace brv {
namespace {

// A box as one readable line: broken lines split by " / ", runs by ",", each
// run "x:text" with underlined characters in brackets, the line width in
// parentheses.
std::string Render(const LineBox& box) {
  std::string out;
  for (std::size_t l = 0; l < box.lines.size(); ++l) {
    if (l) out += " / ";
    const BrokenLine& line = box.lines[l];
    for (std::size_t r = 0; r < line.runs.size(); ++r) {
      if (r) out += ",";
      const TextRun& run = line.runs[r];
      out.append(std::to_string(run.x)).append(":");
      for (std::size_t i = 0; i < run.text.size(); ++i) {
        bool under = false;
        // Underlined indexes count from the start of their own run, not of the line, so they are
        // compared with i directly.
        for (std::size_t u : run.underlined) under = under || u == i;
        // One decoded character may become several bytes here, so expected strings are written in
        // UTF-8 even where the input was not: "caf\xe9" is expected as "caf\xc3\xa9".
        const std::string c = ToUtf8(run.text.substr(i, 1));
        if (under)
          out.append("[").append(c).append("]");
        else
          out.append(c);
      }
    }
    out.append("(").append(std::to_string(line.width)).append(")");
  }
  return out;
}

// The expected side of a row follows from the font: boxWidth is the widest line plus 2, boxHeight
// is 16 per line plus 2. The name becomes part of the test's name, so it must be unique and hold
// only letters, digits and underscores.
struct MeasureCase {
  const char* name;
  std::string text;
  int width;
  std::string lines;
  int boxWidth;
  int boxHeight;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// MeasureCase; without it a failure would dump the raw bytes of the struct.
void PrintTo(const MeasureCase& c, std::ostream* os) { *os << c.name; }

class MeasureLineTest : public ::testing::TestWithParam<MeasureCase> {};

// Every character 7 pixels wide, lines 16 high, tabs every 56 pixels.
TEST_P(MeasureLineTest, BreaksAndSizes) {
  const MeasureCase& c = GetParam();
  // For "aa bb cc" at width 35, "aa bb" takes 5 * 7 = 35 and just fits, and "cc" moves down: the
  // box is 35 + 2 = 37 wide and 2 * 16 + 2 = 34 high.
  const LineBox box = MeasureLine(c.text, c.width, FixedMetrics(7, 16));
  EXPECT_EQ(Render(box), c.lines);
  EXPECT_EQ(box.Width, c.boxWidth);
  EXPECT_EQ(box.Height, c.boxHeight);
}

const std::string k300a(300, 'a');

// Repeats a whole string, which the filling constructor of std::string cannot do for a character
// of two bytes: 300 copies of "\xc3\xa9" are 600 bytes but 300 characters.
std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// A tab moves on even from a stop: "abcdefgh" ends at 8 * 7 = 56, so the next run starts at 112.
// The 255-character limit applies before ampersands are taken out: 254 letters and "&" use it up,
// "b" is cut off, and the "&" left at the end is dropped, which gives 254 * 7 = 1778.
INSTANTIATE_TEST_SUITE_P(
    Table, MeasureLineTest,
    ::testing::Values(
        MeasureCase{"plain", "Welcome", 500, "0:Welcome(49)", 51, 18},
        MeasureCase{"empty_is_one_blank", "", 500, "0: (7)", 9, 18},
        MeasureCase{"lone_ampersand_is_one_blank", "&", 500, "0: (7)", 9, 18},
        MeasureCase{"single_blank", " ", 500, "0: (7)", 9, 18},
        MeasureCase{"ampersand_underlines_next", "&File", 500, "0:[F]ile(28)", 30, 18},
        MeasureCase{"double_ampersand_is_one", "a&&b", 500, "0:a&b(21)", 23, 18},
        MeasureCase{"only_double_ampersand", "&&", 500, "0:&(7)", 9, 18},
        MeasureCase{"trailing_lone_ampersand_dropped", "ab&", 500, "0:ab(14)", 16, 18},
        MeasureCase{"literal_then_underlined", "&&&x", 500, "0:&[x](14)", 16, 18},
        MeasureCase{"underline_in_middle", "Save &As", 500, "0:Save [A]s(49)", 51, 18},
        MeasureCase{"tab_to_next_stop", "a\tb", 500, "0:a,56:b(63)", 65, 18},
        MeasureCase{"leading_tab", "\tb", 500, "56:b(63)", 65, 18},
        MeasureCase{"trailing_tab_counts", "a\t", 500, "0:a(56)", 58, 18},
        MeasureCase{"tab_on_a_stop_goes_to_next", "abcdefgh\tx", 500, "0:abcdefgh,112:x(119)", 121, 18},
        MeasureCase{"two_tabs", "a\t\tb", 500, "0:a,112:b(119)", 121, 18},
        MeasureCase{"fits_exactly", "aa bb cc", 35, "0:aa bb(35) / 0:cc(14)", 37, 34},
        MeasureCase{"one_short_of_fitting", "aa bb cc", 34, "0:aa(14) / 0:bb(14) / 0:cc(14)", 16, 50},
        MeasureCase{"blanks_at_break_dropped", "aa   bb", 20, "0:aa(14) / 0:bb(14)", 16, 34},
        MeasureCase{"blanks_inside_line_kept", "aa   bb", 100, "0:aa   bb(49)", 51, 18},
        MeasureCase{"leading_blanks_kept", "  aa bb", 1000, "0:  aa bb(49)", 51, 18},
        MeasureCase{"leading_blanks_stay_with_first_word", "  aa bb", 28, "0:  aa(28) / 0:bb(14)", 30, 34},
        MeasureCase{"trailing_blank_that_fits", "ab ", 100, "0:ab (21)", 23, 18},
        MeasureCase{"trailing_blank_at_break", "ab ", 14, "0:ab(14)", 16, 18},
        MeasureCase{"over_wide_word_alone_and_whole", "x abcdefghij y", 35,
                    "0:x(7) / 0:abcdefghij(70) / 0:y(7)", 72, 50},
        MeasureCase{"zero_width", "a b", 0, "0:a(7) / 0:b(7)", 9, 34},
        MeasureCase{"negative_width", "a b", -5, "0:a(7) / 0:b(7)", 9, 34},
        MeasureCase{"huge_width", "a b", INT_MAX, "0:a b(21)", 23, 18},
        MeasureCase{"tab_is_not_a_break", "aa\tb cc", 70, "0:aa,56:b(63) / 0:cc(14)", 65, 34},
        MeasureCase{"underlines_across_breaks", "&Open &File", 30, "0:[O]pen(28) / 0:[F]ile(28)", 30, 34},
        MeasureCase{"first_255_characters", k300a, 10000, "0:" + std::string(255, 'a') + "(1785)", 1787, 18},
        MeasureCase{"limit_before_ampersands", std::string(254, 'a') + "&b", 10000,
                    "0:" + std::string(254, 'a') + "(1778)", 1780, 18},
        MeasureCase{"limit_counts_characters_not_bytes", Repeat("\xc3\xa9", 300), 10000,
                    "0:" + Repeat("\xc3\xa9", 255) + "(1785)", 1787, 18},
        MeasureCase{"windows_1252_decoded", "caf\xe9", 100, "0:caf\xc3\xa9(28)", 30, 18}),
    [](const ::testing::TestParamInfo<MeasureCase>& p) { return std::string(p.param.name); });

// Tab stops come from the average width even when it differs from the glyphs'.
class OddMetrics final : public FontMetrics {
 public:
  explicit OddMetrics(int avg) : avg_(avg) {}
  // Glyphs stay 7 wide whatever the average says, so "abc" ends at 21 in each case and only the
  // stop after it moves.
  int advance(std::u32string_view run) const override { return 7 * static_cast<int>(run.size()); }
  int lineHeight() const override { return 10; }
  int averageCharWidth() const override { return avg_; }

 private:
  int avg_;
};

// An average of -3 would put stops at a negative distance, so it falls back to the blank's width
// of 7 just as 0 does. As 21 is already a multiple of 7, the tab goes on to 28.
TEST(MeasureLineTabs, StopsFollowAverageWidthAndSurviveZero) {
  struct Case {
    int avg;
    std::string lines;
  } cases[] = {
      {2, "0:abc,32:d(39)"},  // stops every 16: from 21 to 32
      {0, "0:abc,28:d(35)"},  // no average width: one blank per stop
      {-3, "0:abc,28:d(35)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Render(MeasureLine("abc\td", 1000, OddMetrics(c.avg))), c.lines) << c.avg;
  }
}

// Fonts with absurd metrics give absurd but defined boxes.
TEST(MeasureLineExtremes, HugeMetricsSaturate) {
  const LineBox box = MeasureLine("ab\tcd ef", 100, FixedMetrics(INT_MAX, INT_MAX));
  // The tab does not break a line, so the words are "ab\tcd" and "ef"; neither fits in 100, and
  // each gets a line of its own.
  ASSERT_EQ(box.lines.size(), 2u);
  // Lower bounds are enough: a sum that wrapped round to a negative or small number would fail
  // them, while the exact limit stays free to change.
  EXPECT_GT(box.Width, 1000000);
  EXPECT_GT(box.Height, 1000000);
  // With no width at all everything fits on one line, and only the 2 added to each side length
  // remains.
  const LineBox zero = MeasureLine("ab\tcd ef", 100, FixedMetrics(0, 0));
  EXPECT_EQ(zero.lines.size(), 1u);
  EXPECT_EQ(zero.Width, 2);
  EXPECT_EQ(zero.Height, 2);
}

// Whatever the input: at most 255 characters come out, every line but a
// single-word one fits, and the box is the lines' extent + 2.
TEST(MeasureLineInvariants, HoldForScrambledInput) {
  // Bytes are drawn singly, so \xc3 and \xa9 meet by chance as valid UTF-8 and otherwise stand as
  // broken sequences.
  const std::string alphabet = "ab &\t\xc3\xa9\xff";
  // A fixed seed makes each run test the same texts; unsigned arithmetic wraps round by
  // definition, so the overflow in the steps below is intended.
  std::uint32_t seed = 12345;
  const FixedMetrics font(5, 11);
  for (int round = 0; round < 500; ++round) {
    std::string text;
    seed = seed * 1664525u + 1013904223u;
    // Lengths run from 0 to 399, which takes in the empty text and texts past the limit.
    const int len = static_cast<int>(seed % 400);
    for (int k = 0; k < len; ++k) {
      seed = seed * 1664525u + 1013904223u;
      // The low bits of such a generator repeat quickly, with 8 choices every 8 draws, so higher
      // bits pick the byte.
      text += alphabet[(seed >> 16) % alphabet.size()];
    }
    // Widths run from -10 to 109, so some leave no room for even one character.
    const int width = static_cast<int>(seed % 120) - 10;
    const LineBox box = MeasureLine(text, width, font);
    ASSERT_FALSE(box.lines.empty());
    std::size_t shown = 0;
    int widest = 0;
    for (const BrokenLine& line : box.lines) {
      widest = std::max(widest, line.width);
      int right = 0;
      for (const TextRun& run : line.runs) {
        shown += run.text.size();
        // Runs must come in rising order without overlap; after the loop, right is the end of the
        // last run.
        EXPECT_GE(run.x, right) << text;
        right = run.x + font.advance(run.text);
        for (std::size_t u : run.underlined) EXPECT_LT(u, run.text.size());
      }
      // The two differ when a line ends in a tab, which widens the line without adding a run.
      EXPECT_LE(right, line.width);
      std::u32string all;
      for (const TextRun& run : line.runs) all += run.text;
      const std::size_t firstWord = all.find_first_not_of(U' ');
      // The first line is told by its address, which works only because the loop binds line by
      // reference. It is exempt because blanks at the start of the text are kept.
      if (&line != &box.lines.front()) {
        // A line may start with a tab word, whose blanks after it are inner blanks.
        EXPECT_TRUE(all.empty() || line.runs[0].x > 0 || firstWord == 0)
            << "blanks kept at a break: " << text;
      }
      // (Blanks before a trailing tab are inner blanks.)
      if (&line != &box.lines.front() && &line != &box.lines.back() && right == line.width) {
        // A line of tabs alone has no characters, but its width lies beyond right = 0, so the
        // condition above keeps it from calling back() on an empty string.
        EXPECT_NE(all.back(), U' ') << "line ends in the blanks of a break: " << text;
      }
      // A line of nothing but blanks counts as one unbreakable word and may be too wide, hence the
      // npos test.
      if (line.width > width && firstWord != std::u32string::npos) {
        EXPECT_EQ(all.find(U' ', firstWord), std::u32string::npos) << "breakable line too wide: " << text;
      }
    }
    // Only an upper bound holds, as tabs, ampersand prefixes and blanks at breaks are missing from
    // the runs.
    EXPECT_LE(shown, kLineTextMax);
    EXPECT_EQ(box.Width, widest + 2);
    EXPECT_EQ(box.Height, static_cast<int>(box.lines.size()) * 11 + 2);
  }
}

}  // namespace
}  // namespace brv
