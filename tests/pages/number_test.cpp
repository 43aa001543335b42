/*
 * Runs texts through brv::NumberOrDefault to pin down which ones count as 32-bit numbers and which
 * give the caller's default. One table covers the spellings; a second test varies the default
 * itself.
 */
#include "number.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct NumberCase {
  std::string text;
  std::int32_t def;
  std::int32_t expected;
};

TEST(NumberOrDefault, Table) {
  using namespace std::string_literals;
  // No text here stands for 9, so a result of 9 means the text was refused. Leading blanks are
  // skipped, then the rest must fit to its last character. Hex digits after $ fill 32 bits:
  // $FFFFFFFF is the bit pattern of -1, while $100000000 needs a 33rd bit.
  const NumberCase cases[] = {
      {"0", 9, 0},
      {"5", 9, 5},
      {"01", 9, 1},
      {"+1", 9, 1},
      {"+4", 9, 4},
      {"-3", 9, -3},
      {"-0", 9, 0},
      {"   7", 9, 7},
      {"  -7", 9, -7},
      {"2147483647", 9, 2147483647},
      {"-2147483648", 9, INT32_MIN},
      {"00000000002147483647", 9, 2147483647},
      {"2147483648", 9, 9},
      {"-2147483649", 9, 9},
      {"99999999999999999999", 9, 9},
      {"$A", 9, 10},
      {"$a", 9, 10},
      {"$10", 9, 16},
      {"$FFFFFFFF", 9, -1},
      {"$ffffffff", 9, -1},
      {"$7FFFFFFF", 9, 2147483647},
      {"$80000000", 9, INT32_MIN},
      {"$000000000FFFFFFFF", 9, -1},
      {"$100000000", 9, 9},
      {"  $1F", 9, 31},
      {"", 9, 9},
      {"   ", 9, 9},
      {"+", 9, 9},
      {"-", 9, 9},
      {"$", 9, 9},
      {"- 1", 9, 9},
      {"+ 1", 9, 9},
      {"7 ", 9, 9},
      {"4 x", 9, 9},
      {"5x", 9, 9},
      {"abc", 9, 9},
      {"0x10", 9, 9},
      {"$-1", 9, 9},
      {"-$1", 9, 9},
      {"$G", 9, 9},
      {"1.5", 9, 9},
      {"\t1", 9, 9},
      {"\n1", 9, 9},
      {"1\n", 9, 9},
      {"1\0"s, 9, 9},
      {"\0"s
       "1",
       9, 9},
      {"++1", 9, 9},
      {"\xEF\xBC\x91", 9, 9},  // a full-width digit is no digit
  };
  for (const auto& c : cases) {
    EXPECT_EQ(brv::NumberOrDefault(c.text, c.def), c.expected) << "text \"" << c.text << "\"";
  }
}

TEST(NumberOrDefault, DefaultIsPassedThrough) {
  // Zero, -1 and both ends of the range must come back unchanged too.
  for (const std::int32_t def : {0, 1, -1, INT32_MIN, INT32_MAX}) {
    EXPECT_EQ(brv::NumberOrDefault("x", def), def);
  }
}

}  // namespace
