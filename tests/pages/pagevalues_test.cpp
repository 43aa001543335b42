/*
 * Checks the small steps between a raw page file value and a finished entry, calling each function
 * directly with no file involved. Tables pair an input with the expected result for line and
 * picture prefixes, trimming, section names and path separators. The tests are independent of each
 * other, and a failing row of the two parse tables prints its input value.
 */
#include <gtest/gtest.h>

#include <string>

#include "pagefile.h"

namespace {

using brv::LineAlignment;
using brv::PicturePlacement;

struct LineCase {
  std::string value;
  std::string text;
  std::int32_t link;
  LineAlignment alignment;
};

TEST(ParseLineValue, Table) {
  // Prefixes come off in a fixed order: first @number, then one character with a comma, and what
  // follows is text. "@1,C,@2,x" gives link 1, centred, and the text "@2,x"; after "C," no link is
  // looked for. An unreadable number gives link 0, yet its prefix still goes. The alignment prefix
  // needs text behind it, so "C," stays whole. A lone "_" turns into a blank only after a prefix;
  // by itself it stays "_".
  const LineCase cases[] = {
      {"Welcome", "Welcome", 0, LineAlignment::Left},
      {"C,Welcome", "Welcome", 0, LineAlignment::Center},
      {"r,Total", "Total", 0, LineAlignment::Right},
      {"X,Total", "Total", 0, LineAlignment::Left},
      {"@5,C,More", "More", 5, LineAlignment::Center},
      {"C,@5,More", "@5,More", 0, LineAlignment::Center},
      {"@ 7,Go", "Go", 7, LineAlignment::Left},
      {"@7 ,Go", "Go", 0, LineAlignment::Left},
      {"@-2,Go", "Go", -2, LineAlignment::Left},
      {"@$10,Go", "Go", 16, LineAlignment::Left},
      {"@Go", "Go", 0, LineAlignment::Left},
      {"@5", "5", 0, LineAlignment::Left},
      {"C,_", " ", 0, LineAlignment::Center},
      {"@3,_", " ", 3, LineAlignment::Left},
      {"_", "_", 0, LineAlignment::Left},
      {"C,", "C,", 0, LineAlignment::Left},
      {"C, x", " x", 0, LineAlignment::Center},
      {"", "", 0, LineAlignment::Left},
      // Lower-case letters, empty texts and other corners.
      {"@", "@", 0, LineAlignment::Left},
      {"@_", " ", 0, LineAlignment::Left},
      {"l,Left", "Left", 0, LineAlignment::Left},
      {"c,a", "a", 0, LineAlignment::Center},
      {"@4,", "", 4, LineAlignment::Left},
      {"@4,R,", "R,", 4, LineAlignment::Left},
      {"@4,r,x", "x", 4, LineAlignment::Right},
      {"@x,Go", "Go", 0, LineAlignment::Left},
      {"@1,2,3", "3", 1, LineAlignment::Left},  // "2," is an alignment prefix too
      {"@1,C,@2,x", "@2,x", 1, LineAlignment::Center},
      {"@,Go", "Go", 0, LineAlignment::Left},
      {"__", "__", 0, LineAlignment::Left},
      {"C,__", "__", 0, LineAlignment::Center},
      {"\xE4,x", "x", 0, LineAlignment::Left},  // no letter folding beyond a to z
      // Characters, not bytes: UTF-8 and Windows-1252 give the same line.
      {"\xC3\xA9,Hello", "Hello", 0, LineAlignment::Left},
      {"\xE9,Hello", "Hello", 0, LineAlignment::Left},
      {"\xC3\xA9,a", "a", 0, LineAlignment::Left},         // three characters, four bytes
      {"\xC3\xA9,", "\xC3\xA9,", 0, LineAlignment::Left},  // two characters: no prefix
      {"\xE2\x82\xAC,Hi", "Hi", 0, LineAlignment::Left},
      {"@5,\xC3\xA9,More", "More", 5, LineAlignment::Left},
      {"C,\xC3\xA9", "\xC3\xA9", 0, LineAlignment::Center},
      {"\xC3\xA9", "\xC3\xA9", 0, LineAlignment::Left},
      {"\xC3\xA9,\xFF", "\xC3\xA9,\xFF", 0, LineAlignment::Left},  // not UTF-8: each byte a character
  };
  for (const auto& c : cases) {
    // The bytes C3 A9 2C FF are not valid UTF-8 as a whole, so they count as four characters. The
    // second is then A9 instead of a comma, and nothing comes off.
    const brv::LineEntry got = brv::ParseLineValue(c.value);
    EXPECT_EQ(got.Text, c.text) << "value \"" << c.value << "\"";
    EXPECT_EQ(got.Link, c.link) << "value \"" << c.value << "\"";
    EXPECT_EQ(got.Alignment, c.alignment) << "value \"" << c.value << "\"";
  }
}

struct PictureCase {
  std::string value;
  std::string path;
  PicturePlacement placement;
};

TEST(ParsePictureValue, Table) {
  // Only one prefix comes off, so "R,L,x.bmp" keeps "L,x.bmp" as its path. An unknown letter is
  // dropped too but means Center, where a line would get Left. "C:\art" survives because its
  // second character is a colon. Pictures have no links: "@5,x.bmp" stays whole.
  const PictureCase cases[] = {
      {"logo.bmp", "logo.bmp", PicturePlacement::Center},
      {"L,logo.bmp", "logo.bmp", PicturePlacement::Left},
      {"r,art\\logo.bmp", "art\\logo.bmp", PicturePlacement::Right},
      {"Q,logo.bmp", "logo.bmp", PicturePlacement::Center},
      {"C:\\art\\logo.bmp", "C:\\art\\logo.bmp", PicturePlacement::Center},
      {"L,", "L,", PicturePlacement::Center},
      // Lower-case letters, empty texts and other corners.
      {"", "", PicturePlacement::Center},
      {"C,logo.bmp", "logo.bmp", PicturePlacement::Center},
      {"l,a", "a", PicturePlacement::Left},
      {"R,L,x.bmp", "L,x.bmp", PicturePlacement::Right},
      {"@5,x.bmp", "@5,x.bmp", PicturePlacement::Center},
      {"\xC3\xA9,logo.bmp", "logo.bmp", PicturePlacement::Center},
      {"\xE9,logo.bmp", "logo.bmp", PicturePlacement::Center},
      {"\xC3\xA9,a", "a", PicturePlacement::Center},
      {"\xC3\xA9,", "\xC3\xA9,", PicturePlacement::Center},
  };
  for (const auto& c : cases) {
    const brv::PictureEntry got = brv::ParsePictureValue(c.value);
    EXPECT_EQ(got.Path, c.path) << "value \"" << c.value << "\"";
    EXPECT_EQ(got.Placement, c.placement) << "value \"" << c.value << "\"";
  }
}

// Characters with codes up to 32 go from both ends, while those between other characters stay. The
// s suffix keeps the zero characters in "\0x\0"; without it the literal would end at the first one
// and the input would be empty.
TEST(TrimControls, Table) {
  using namespace std::string_literals;
  // A literal split to end a hex escape stays on its line.
  // clang-format off
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"   Welcome   ", "Welcome"},
      {"\t\r\n\x01 a b \x1F\x20", "a b"},
      {"\0x\0"s, "x"},
      {"\x7F" "a", "\x7F" "a"},      // 127 is above 32
      {"\xA0" "a\xA0", "\xA0" "a\xA0"},  // so is a no-break space
      {"  \x05  ", ""},
  };
  // clang-format on
  for (const auto& [in, out] : cases) EXPECT_EQ(brv::TrimControls(in), out) << in;
}

TEST(PageSectionName, Table) {
  // The number is written in plain decimal without padding. INT32_MIN matters because its positive
  // counterpart, 2147483648, does not fit in 32 bits, so the digits cannot come from negating it
  // in that type.
  const std::pair<std::int32_t, std::string> cases[] = {
      {1, "P1"},
      {12, "P12"},
      {0, "P0"},
      {-3, "P-3"},
      {999999, "P999999"},
      {2147483647, "P2147483647"},
      {INT32_MIN, "P-2147483648"},
  };
  for (const auto& [n, name] : cases) EXPECT_EQ(brv::PageSectionName(n), name);
}

TEST(PicturePathOnDisk, BackslashesBecomeSlashes) {
  // Each backslash is replaced one for one: a doubled one becomes two slashes and is not merged.
  // Slashes already there, blanks, letter case and a drive prefix stay as they are.
  const std::pair<std::string, std::string> cases[] = {
      {"logo.bmp", "logo.bmp"},
      {"art\\logo.bmp", "art/logo.bmp"},
      {"C:\\art\\\\x.bmp", "C:/art//x.bmp"},
      {"a/b\\c d.BMP", "a/b/c d.BMP"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(brv::PicturePathOnDisk(in), out);
}

}  // namespace
