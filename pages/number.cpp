/*
 * Reads a number in one pass from left to right, giving up with the default at the first character
 * that does not belong or once the value grows too large.
 */
#include "number.h"

#include <cstddef>

namespace brv {

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::int32_t NumberOrDefault(std::string_view text, std::int32_t def) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  if (i == text.size()) return def;

  if (text[i] == '$') {
    ++i;
    if (i == text.size()) return def;
    std::uint64_t value = 0;
    for (; i < text.size(); ++i) {
      const int d = HexDigit(text[i]);
      if (d < 0) return def;
      // At most 0xFFFFFFFF before this step, so the 64-bit product cannot wrap before the check
      // below.
      value = value * 16 + static_cast<std::uint64_t>(d);
      // Leading zeros are fine; only the value has to fit in 32 bits.
      if (value > 0xFFFFFFFFull) return def;
    }
    // Going through the unsigned type keeps the bit pattern: "$FFFFFFFF" gives -1.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
  }

  bool negative = false;
  if (text[i] == '+' || text[i] == '-') {
    negative = text[i] == '-';
    ++i;
  }
  if (i == text.size()) return def;
  // Magnitude limit: 2147483648 for a negative number, one less otherwise.
  const std::uint64_t limit = negative ? 2147483648ull : 2147483647ull;
  std::uint64_t value = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return def;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > limit) return def;
  }
  const auto signedValue = static_cast<std::int64_t>(value);
  // Negated while still 64 bits wide, because 2147483648 does not fit a positive 32-bit number;
  // "-2147483648" comes out exact.
  return static_cast<std::int32_t>(negative ? -signedValue : signedValue);
}

}  // namespace brv
