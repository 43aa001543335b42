#include "printscale.h"

#include <gtest/gtest.h>

#include <climits>
#include <ostream>
#include <string>

namespace {

// A number as a test name may hold it: letters, digits and underscores.
std::string Named(int n) {
  return n < 0 ? "minus" + std::to_string(-static_cast<long long>(n)) : std::to_string(n);
}

struct MulDivCase {
  int x, y, z, expected;
};

void PrintTo(const MulDivCase& c, std::ostream* os) {
  *os << c.x << " * " << c.y << " / " << c.z << " = " << c.expected;
}

class MulDivTest : public ::testing::TestWithParam<MulDivCase> {};

TEST_P(MulDivTest, RoundsToNearestWithHalvesAwayFromZero) {
  const auto& c = GetParam();
  EXPECT_EQ(brv::MulDiv(c.x, c.y, c.z), c.expected) << c.x << " * " << c.y << " / " << c.z;
}

INSTANTIATE_TEST_SUITE_P(
    Table, MulDivTest,
    ::testing::Values(MulDivCase{6, 7, 2, 21},                          // exact
                      MulDivCase{549, 900, 540, 915},                   // exact, from the tall-page figure
                      MulDivCase{540, 600, 549, 590},                   // 590.16 rounds down
                      MulDivCase{549, 600, 540, 610},                   // exact
                      MulDivCase{1, 5, 2, 3},                           // 2.5: half goes up
                      MulDivCase{1, 3, 2, 2},                           // 1.5: half goes up
                      MulDivCase{1, 7, 3, 2},                           // 2.33
                      MulDivCase{1, 8, 3, 3},                           // 2.67
                      MulDivCase{-1, 5, 2, -3},                         // -2.5: half goes away from zero
                      MulDivCase{1, 5, -2, -3},                         // negative divisor
                      MulDivCase{-1, 5, -2, 3},                         // two negatives
                      MulDivCase{-1, 7, 3, -2},                         // -2.33
                      MulDivCase{0, 5, 3, 0}, MulDivCase{7, 9, 0, -1},  // zero divisor
                      MulDivCase{0, 0, 0, -1},
                      // The product needs 64 bits; the quotient fits again.
                      MulDivCase{INT_MAX, INT_MAX, INT_MAX, INT_MAX},
                      MulDivCase{100000, 100000, 200000, 50000},
                      MulDivCase{65536, 65536, 3, 1431655765},  // 2^32 / 3 = 1431655765.33
                      // A quotient that does not fit in 32 bits is reported as -1.
                      MulDivCase{INT_MAX, 2, 1, -1}, MulDivCase{INT_MIN, 1, -1, -1}),
    [](const ::testing::TestParamInfo<MulDivCase>& p) {
      return Named(p.param.x) + "_times_" + Named(p.param.y) + "_over_" + Named(p.param.z);
    });

struct SizeCase {
  int imageWidth, imageHeight, pageWidth, pageHeight;
  brv::PrintSize expected;
};

void PrintTo(const SizeCase& c, std::ostream* os) {
  *os << c.imageWidth << "x" << c.imageHeight << " on " << c.pageWidth << "x" << c.pageHeight << " prints at "
      << c.expected.Width << "x" << c.expected.Height;
}

class PrintedSizeTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(PrintedSizeTest, FitsThePageKeepingProportions) {
  const auto& c = GetParam();
  const auto got = brv::PrintedSize(c.imageWidth, c.imageHeight, c.pageWidth, c.pageHeight);
  EXPECT_EQ(got, c.expected) << c.imageWidth << "x" << c.imageHeight << " on " << c.pageWidth << "x"
                             << c.pageHeight << " gave " << got.Width << "x" << got.Height;
}

INSTANTIATE_TEST_SUITE_P(Table, PrintedSizeTest,
                         ::testing::Values(
                             // Tall page: the scaled width 915 is wider than 600, so fill the width.
                             SizeCase{549, 540, 600, 900, {600, 590}},
                             // Wide page: the scaled width 610 fits, so fill the height.
                             SizeCase{549, 540, 900, 600, {610, 600}},
                             // Scaled width 100 * 530 / 111 = 477.48 -> 477, exactly the page
                             // width: the width branch, whose height MulDiv(111, 477, 100) = 529
                             // differs from the page height 530 the other branch would give.
                             SizeCase{100, 111, 477, 530, {477, 529}},
                             // One pixel wider page: the scaled width fits, the height branch.
                             SizeCase{100, 111, 478, 530, {477, 530}},
                             // The same shape as the page fills it exactly.
                             SizeCase{300, 400, 600, 800, {600, 800}},
                             // Rounding of the second dimension: 100 * 500 / 300 = 166.67.
                             SizeCase{300, 100, 500, 1000, {500, 167}},
                             // Half rounds up: 3 * 500 / 4 = 375 exact, 3 * 250 / 4 = 187.5.
                             SizeCase{4, 3, 250, 1000, {250, 188}},
                             // A small window on a high-resolution page is enlarged.
                             SizeCase{549, 540, 9600, 12000, {9600, 9443}},
                             // Empty image or page: nothing to draw, and no division by zero.
                             SizeCase{0, 540, 600, 900, {0, 0}}, SizeCase{549, 0, 600, 900, {0, 0}},
                             SizeCase{549, 540, 0, 900, {0, 0}}, SizeCase{549, 540, 600, 0, {0, 0}},
                             SizeCase{-5, 540, 600, 900, {0, 0}}),
                         [](const ::testing::TestParamInfo<SizeCase>& p) {
                           const SizeCase& c = p.param;
                           return Named(c.imageWidth) + "x" + Named(c.imageHeight) + "_on_" +
                                  Named(c.pageWidth) + "x" + Named(c.pageHeight);
                         });

}  // namespace
