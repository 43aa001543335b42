#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace brv {

// Page file bytes to UTF-8 for display: kept as they are when they are valid
// UTF-8, otherwise read as Windows-1252.
std::string DecodeText(std::string_view bytes);

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsValidUtf8(std::string_view bytes);

// The bytes of the first character of page file text as DecodeText reads
// it: a whole UTF-8 sequence when the text is valid UTF-8, else one byte.
std::size_t FirstCharacterSize(std::string_view bytes);

// UTF-8 (as DecodeText gives) to code points, and back.
std::u32string ToCodePoints(std::string_view utf8);
std::string ToUtf8(std::u32string_view text);

// Files saved as "Unicode" by Windows editors: UTF-16 with a byte order mark.
enum class Utf16Order { LittleEndian, BigEndian };
inline constexpr std::size_t kUtf16BomSize = 2;
// The order a UTF-16 byte order mark at the start of `bytes` gives, if any.
std::optional<Utf16Order> Utf16ByteOrder(std::string_view bytes);

// UTF-16 to UTF-8 in pieces of any size: a character split between two pieces
// comes out whole. A lone surrogate becomes U+FFFD, or, with `keepLone`, its
// own three-byte form, which ToUtf16 turns back into the same unit.
class Utf16Decoder {
 public:
  explicit Utf16Decoder(Utf16Order order, bool keepLone = false) : order_(order), keepLone_(keepLone) {}
  void feed(std::string_view bytes, std::string& out);
  // The end of the text: a surrogate still waiting is lone. Returns whether
  // an odd last byte was left over (it is dropped).
  bool finish(std::string& out);

 private:
  void unit(char16_t u, std::string& out);
  void lone(char16_t u, std::string& out);

  Utf16Order order_;
  bool keepLone_;
  bool haveByte_ = false;
  unsigned char byte_ = 0;
  char16_t high_ = 0;  // a high surrogate waiting for its low one
};

// UTF-8 (and the three-byte forms of lone surrogates) to UTF-16 without a
// byte order mark; a byte that is not UTF-8 becomes U+FFFD.
std::string ToUtf16(std::string_view utf8, Utf16Order order);

}  // namespace brv
