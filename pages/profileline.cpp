/*
 * Classifies one line by its first non-blank character and cuts out name and value as views, which
 * live only as long as the caller's text.
 */
#include "profileline.h"

namespace brv {

namespace {

std::string_view UpToNul(std::string_view s) { return s.substr(0, s.find('\0')); }

}  // namespace

ParsedLine ParseLine(std::string_view text) {
  ParsedLine out;
  // The default 0 would make hasValue() true on the returns that find no "=".
  out.valueStart = std::string_view::npos;
  std::size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  if (i == text.size()) return out;
  if (text[i] == '[') {
    const std::size_t close = text.rfind(']');
    if (close == std::string_view::npos || close < i) {
      out.kind = LineKind::Other;
      return out;
    }
    out.kind = LineKind::Header;
    // Blanks go before the NUL cut, so a blank just before a NUL stays in the name.
    out.name = UpToNul(TrimBlanks(text.substr(i + 1, close - i - 1)));
    return out;
  }
  if (text[i] == ';') {
    out.kind = LineKind::Comment;
    return out;
  }
  out.kind = LineKind::Key;
  const std::size_t eq = text.find('=');
  if (eq == std::string_view::npos) {
    out.name = UpToNul(TrimBlanks(text));
  } else {
    out.name = UpToNul(TrimBlanks(text.substr(0, eq)));
    out.value = UpToNul(TrimBlanks(text.substr(eq + 1)));
    out.valueStart = eq + 1;
  }
  return out;
}

std::string_view DropQuotes(std::string_view v) {
  // The size check keeps a lone quote from counting as both ends of a pair.
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
    return v.substr(1, v.size() - 2);
  }
  return v;
}

}  // namespace brv
