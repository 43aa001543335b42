#include "text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;

struct DecodeCase {
  std::string bytes;
  std::string utf8;
};

TEST(DecodeText, Table) {
  const DecodeCase cases[] = {
      {"", ""},
      {"Welcome", "Welcome"},
      {"Gr\xC3\xBC\xC3\x9F" "e", "Gr\xC3\xBC\xC3\x9F" "e"},     // valid UTF-8 kept
      {"\xE2\x82\xAC 5", "\xE2\x82\xAC 5"},                     // euro sign in UTF-8
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},                 // 4-byte character kept
      {"Gr\xFC\xDF" "e", "Gr\xC3\xBC\xC3\x9F" "e"},             // Windows-1252 umlaut and sharp s
      {"\x80 5", "\xE2\x82\xAC 5"},                             // 0x80 is the euro sign
      {"\x93quoted\x94", "\xE2\x80\x9Cquoted\xE2\x80\x9D"},
      {"\x85", "\xE2\x80\xA6"},
      {"\x9F", "\xC5\xB8"},
      {"\x81\x8D\x8F\x90\x9D", "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"},  // the undefined five
      {"\xA0\xFF", "\xC2\xA0\xC3\xBF"},
      {"a\0b"s, "a\0b"s},                                       // NUL stays a character
      {"\xC3\xBC\xFC", "\xC3\x83\xC2\xBC\xC3\xBC"},             // one bad byte: all of it is 1252
      {"\xC0\x80", "\xC3\x80\xE2\x82\xAC"},                     // overlong NUL is not UTF-8
      {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},         // a surrogate is not UTF-8
      {"\xF4\x90\x80\x80", "\xC3\xB4\xC2\x90\xE2\x82\xAC\xE2\x82\xAC"},  // above U+10FFFF
      {"\xE2\x82", "\xC3\xA2\xE2\x80\x9A"},                     // cut sequence
  };
  for (const auto& c : cases) {
    const std::string got = brv::DecodeText(c.bytes);
    EXPECT_EQ(got, c.utf8) << "bytes \"" << c.bytes << "\"";
    EXPECT_TRUE(brv::IsValidUtf8(got)) << "bytes \"" << c.bytes << "\"";
  }
}

TEST(DecodeText, EveryByteDecodesToValidUtf8) {
  for (int b = 0; b < 256; ++b) {
    const std::string one(1, static_cast<char>(b));
    const std::string got = brv::DecodeText(one);
    EXPECT_TRUE(brv::IsValidUtf8(got)) << b;
    EXPECT_EQ(brv::ToCodePoints(got).size(), 1u) << b;
  }
}

struct CodePointCase {
  std::string utf8;
  std::u32string points;
};

TEST(CodePoints, RoundTrip) {
  const CodePointCase cases[] = {
      {"", U""},
      {"Hi", U"Hi"},
      {"a\0b"s, U"a\0b"s},
      {"\xC3\xBC", U"\u00FC"},
      {"\xE2\x82\xAC", U"\u20AC"},
      {"\xEF\xBF\xBF", U"\uFFFF"},
      {"\xF0\x9F\x98\x80", U"\U0001F600"},
      {"\xF4\x8F\xBF\xBF", U"\U0010FFFF"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(brv::ToCodePoints(c.utf8), c.points) << c.utf8;
    EXPECT_EQ(brv::ToUtf8(c.points), c.utf8) << c.utf8;
  }
}

TEST(CodePoints, BadInputGivesReplacementsNotGarbage) {
  EXPECT_EQ(brv::ToCodePoints("a\xFF" "b"), U"a\uFFFDb");
  EXPECT_EQ(brv::ToCodePoints("\xE2\x82"), U"\uFFFD\uFFFD");
  EXPECT_EQ(brv::ToUtf8(std::u32string(1, char32_t{0xD800})), "\xEF\xBF\xBD");
  EXPECT_EQ(brv::ToUtf8(std::u32string(1, char32_t{0x110000})), "\xEF\xBF\xBD");
}

}  // namespace
