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
  // A literal split to end a hex escape stays on its line.
  // clang-format off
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
  // clang-format on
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
  // A literal split to end a hex escape stays on its line.
  // clang-format off
  EXPECT_EQ(brv::ToCodePoints("a\xFF" "b"), U"a\uFFFDb");
  // clang-format on
  EXPECT_EQ(brv::ToCodePoints("\xE2\x82"), U"\uFFFD\uFFFD");
  EXPECT_EQ(brv::ToUtf8(std::u32string(1, char32_t{0xD800})), "\xEF\xBF\xBD");
  EXPECT_EQ(brv::ToUtf8(std::u32string(1, char32_t{0x110000})), "\xEF\xBF\xBD");
}

// UTF-16 little-endian bytes of a string of code units.
std::string Le(std::u16string_view units) {
  std::string out;
  for (const char16_t u : units) {
    out += static_cast<char>(u & 0xFF);
    out += static_cast<char>(u >> 8);
  }
  return out;
}

std::string Be(std::u16string_view units) {
  std::string out;
  for (const char16_t u : units) {
    out += static_cast<char>(u >> 8);
    out += static_cast<char>(u & 0xFF);
  }
  return out;
}

struct Utf16Case {
  const char* what;
  std::u16string units;
  std::string utf8;  // lone surrogates as U+FFFD
};

TEST(Utf16, DecodesInAnyPiecesAndEncodesBack) {
  const Utf16Case cases[] = {
      {"empty", u"", ""},
      {"ASCII and line ends", u"[P1]\r\nTitle=Hi", "[P1]\r\nTitle=Hi"},
      {"Latin", u"caf\u00E9", "caf\xC3\xA9"},
      {"euro", u"\u20AC", "\xE2\x82\xAC"},
      {"pair", u"\U0001F600", "\xF0\x9F\x98\x80"},
      {"NUL stays", std::u16string(u"a\0b", 3), "a\0b"s},
      {"lone high", std::u16string{0xD83D, u'x'}, "\xEF\xBF\xBDx"},
      {"lone low", std::u16string{u'x', 0xDE00}, "x\xEF\xBF\xBD"},
      {"high at the end", std::u16string{u'x', 0xD83D}, "x\xEF\xBF\xBD"},
      {"two highs, then a pair", std::u16string{0xD83D, 0xD83D, 0xDE00}, "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
  };
  for (const auto& c : cases) {
    for (const auto order : {brv::Utf16Order::LittleEndian, brv::Utf16Order::BigEndian}) {
      const std::string bytes = order == brv::Utf16Order::LittleEndian ? Le(c.units) : Be(c.units);
      // Every split into two pieces gives the same text.
      for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
        brv::Utf16Decoder decoder(order);
        std::string out;
        decoder.feed(std::string_view(bytes).substr(0, cut), out);
        decoder.feed(std::string_view(bytes).substr(cut), out);
        EXPECT_FALSE(decoder.finish(out)) << c.what;
        EXPECT_EQ(out, c.utf8) << c.what << ", cut at " << cut;
      }
      // Kept lone surrogates encode back to the very same bytes.
      brv::Utf16Decoder keeping(order, true);
      std::string kept;
      keeping.feed(bytes, kept);
      keeping.finish(kept);
      EXPECT_EQ(brv::ToUtf16(kept, order), bytes) << c.what;
    }
  }
}

TEST(Utf16, ByteOrderMarkAndOddByte) {
  EXPECT_EQ(brv::Utf16ByteOrder("\xFF\xFE[\0"s), brv::Utf16Order::LittleEndian);
  EXPECT_EQ(brv::Utf16ByteOrder("\xFE\xFF\0["s), brv::Utf16Order::BigEndian);
  for (const std::string& none : {""s, "\xFF"s, "\xEF\xBB\xBF["s, "[P1]"s})
    EXPECT_EQ(brv::Utf16ByteOrder(none), std::nullopt);

  brv::Utf16Decoder decoder(brv::Utf16Order::LittleEndian);
  std::string out;
  decoder.feed("A\0B"s, out);
  EXPECT_TRUE(decoder.finish(out));  // the B of a unit that never came
  EXPECT_EQ(out, "A");
  // Text that is not UTF-8 encodes as replacements, not as garbage units.
  EXPECT_EQ(brv::ToUtf16("a\xFF", brv::Utf16Order::LittleEndian), Le(u"a\uFFFD"));
}

}  // namespace
