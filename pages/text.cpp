/*
 * Converts text between Windows-1252, UTF-8, UTF-16 and code points, with no failure reported to
 * callers: what cannot be decoded becomes U+FFFD. DecodeOne is the one reader of UTF-8, and the
 * validity check, ToCodePoints and ToUtf16 all advance by the length it returns. AppendUtf8 is the
 * writer, with AppendUnchecked beside it for lone surrogates. Only Utf16Decoder keeps state: feed
 * pairs bytes into units, unit pairs surrogates, and finish must follow the last feed to flush
 * what still waits.
 */
#include "text.h"

#include <cstddef>
#include <cstdint>

namespace brv {

namespace {

// Windows-1252 for 0x80..0x9F; the five bytes it leaves undefined map to the
// C1 control of the same number, so every byte decodes to something.
constexpr char32_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

constexpr char32_t kReplacement = 0xFFFD;

// Length of the well-formed UTF-8 sequence at `pos` and its code point, or 0.
// With `surrogates`, the three-byte forms of U+D800..U+DFFF count as well.
std::size_t DecodeOne(std::string_view s, std::size_t pos, char32_t& cp, bool surrogates = false) {
  // The caller guarantees pos < s.size(). When 0 is returned, cp may already hold a partial value
  // and must not be used.
  const auto b0 = static_cast<unsigned char>(s[pos]);
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  }
  std::size_t len = 0;
  char32_t min = 0;
  // 0xC0 and 0xC1 could only start overlong forms of ASCII, so they are refused here, as are
  // continuation bytes and 0xF5 upwards.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
    cp = b0 & 0x1Fu;
    min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    cp = b0 & 0x0Fu;
    min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    cp = b0 & 0x07u;
    min = 0x10000;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is malformed; this check also keeps the loop below
  // inside the view.
  if (s.size() - pos < len) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[pos + k]);
    if ((b & 0xC0u) != 0x80u) return 0;
    cp = (cp << 6) | (b & 0x3Fu);
  }
  // Catches what the lead byte alone cannot: E0 80 80 gives 0, below 0x800, so it is overlong, and
  // F4 90 80 80 gives 0x110000, past the last code point.
  if (cp < min || cp > 0x10FFFF || (!surrogates && cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacement;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

bool IsSurrogate(char32_t cp) { return cp >= 0xD800 && cp <= 0xDFFF; }

// Any code point below U+10000 in three bytes or fewer, surrogates too.
void AppendUnchecked(std::string& out, char32_t cp) {
  if (!IsSurrogate(cp)) {
    AppendUtf8(out, cp);
    return;
  }
  // U+D800 comes out as ED A0 80, which DecodeOne accepts only with `surrogates` set.
  out += static_cast<char>(0xE0 | (cp >> 12));
  out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  out += static_cast<char>(0x80 | (cp & 0x3F));
}

void AppendUnit(std::string& out, char16_t u, Utf16Order order) {
  const auto hi = static_cast<char>(u >> 8);
  const auto lo = static_cast<char>(u & 0xFF);
  if (order == Utf16Order::LittleEndian) {
    out += lo;
    out += hi;
  } else {
    out += hi;
    out += lo;
  }
}

}  // namespace

bool IsValidUtf8(std::string_view bytes) {
  char32_t cp = 0;
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t len = DecodeOne(bytes, i, cp);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

std::size_t FirstCharacterSize(std::string_view bytes) {
  if (bytes.empty()) return 0;
  // ASCII is one byte in either reading, so only other text is checked whole.
  if (static_cast<unsigned char>(bytes[0]) < 0x80 || !IsValidUtf8(bytes)) return 1;
  char32_t cp = 0;
  // The text is known to be valid here, so the length is never 0. C3 A9 gives 2, but C3 A9 FF took
  // the return above and gives 1.
  return DecodeOne(bytes, 0, cp);
}

std::string DecodeText(std::string_view bytes) {
  if (IsValidUtf8(bytes)) return std::string(bytes);
  std::string out;
  // Only an estimate: some bytes need three, such as 0x80, which becomes E2 82 AC.
  out.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      out += c;
    } else if (b < 0xA0) {
      AppendUtf8(out, kCp1252High[b - 0x80]);
    } else {
      AppendUtf8(out, b);  // 0xA0..0xFF are Latin-1
    }
  }
  return out;
}

std::u32string ToCodePoints(std::string_view utf8) {
  std::u32string out;
  out.reserve(utf8.size());
  char32_t cp = 0;
  for (std::size_t i = 0; i < utf8.size();) {
    const std::size_t len = DecodeOne(utf8, i, cp);
    if (len == 0) {
      // Not expected from DecodeText; one replacement per bad byte keeps going.
      out += kReplacement;
      ++i;
    } else {
      out += cp;
      i += len;
    }
  }
  return out;
}

std::string ToUtf8(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char32_t cp : text) AppendUtf8(out, cp);
  return out;
}

std::optional<Utf16Order> Utf16ByteOrder(std::string_view bytes) {
  // On fewer than two bytes substr just returns what there is, which then matches neither mark.
  if (bytes.substr(0, kUtf16BomSize) == "\xFF\xFE") return Utf16Order::LittleEndian;
  if (bytes.substr(0, kUtf16BomSize) == "\xFE\xFF") return Utf16Order::BigEndian;
  return std::nullopt;
}

// AppendUtf8 would turn a kept surrogate into U+FFFD, hence the unchecked form.
void Utf16Decoder::lone(char16_t u, std::string& out) { AppendUnchecked(out, keepLone_ ? u : kReplacement); }

void Utf16Decoder::unit(char16_t u, std::string& out) {
  // 0 can mean "none waiting" because high_ otherwise holds only 0xD800..0xDBFF.
  if (high_ != 0) {
    if (u >= 0xDC00 && u <= 0xDFFF) {
      // D83D then DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
      AppendUtf8(out, 0x10000 + ((static_cast<char32_t>(high_) - 0xD800) << 10) + (u - 0xDC00));
      high_ = 0;
      return;
    }
    // The waiting surrogate had no partner. It is written first to keep the order, and u is then
    // handled afresh below, since it may itself be a high surrogate.
    lone(high_, out);
    high_ = 0;
  }
  if (u >= 0xD800 && u <= 0xDBFF) {
    high_ = u;
  } else if (u >= 0xDC00 && u <= 0xDFFF) {
    lone(u, out);
  } else {
    AppendUtf8(out, u);
  }
}

void Utf16Decoder::feed(std::string_view bytes, std::string& out) {
  out.reserve(out.size() + bytes.size());
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    // The first byte of a unit is kept in the object, so a unit may straddle two calls.
    if (!haveByte_) {
      byte_ = b;
      haveByte_ = true;
      continue;
    }
    haveByte_ = false;
    const auto first = static_cast<char16_t>(byte_);
    const auto second = static_cast<char16_t>(b);
    unit(order_ == Utf16Order::LittleEndian ? static_cast<char16_t>(first | (second << 8))
                                            : static_cast<char16_t>((first << 8) | second),
         out);
  }
}

bool Utf16Decoder::finish(std::string& out) {
  // Both leftovers are cleared, so the decoder could start on another text. The odd byte is only
  // reported, which lets WithValueKeepingEncoding put it back.
  if (high_ != 0) lone(high_, out);
  high_ = 0;
  const bool odd = haveByte_;
  haveByte_ = false;
  return odd;
}

std::string ToUtf16(std::string_view utf8, Utf16Order order) {
  std::string out;
  out.reserve(utf8.size() * 2);
  char32_t cp = 0;
  for (std::size_t i = 0; i < utf8.size();) {
    const std::size_t len = DecodeOne(utf8, i, cp, true);
    if (len == 0) {
      // Overwrites whatever the failed decode left in cp; moving on one byte lets the next valid
      // sequence be found.
      cp = kReplacement;
      ++i;
    } else {
      i += len;
    }
    if (cp >= 0x10000) {
      // U+1F600 less 0x10000 is 0xF600: its upper ten bits, 0x3D, give D83D and its lower ten,
      // 0x200, give DE00.
      AppendUnit(out, static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)), order);
      AppendUnit(out, static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)), order);
    } else {
      AppendUnit(out, static_cast<char16_t>(cp), order);
    }
  }
  return out;
}

}  // namespace brv
