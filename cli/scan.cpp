#include "scan.h"

#include <fstream>
#include <iterator>

namespace brvcli {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

std::string_view DropQuotes(std::string_view v) {
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
    return v.substr(1, v.size() - 2);
  }
  return v;
}

char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  }
  return true;
}

ScannedFile ScanProfileText(std::string_view bytes) {
  ScannedFile out;
  std::size_t pos = bytes.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
  int number = 0;
  while (pos < bytes.size()) {
    ++number;
    std::size_t end = pos;
    while (end < bytes.size() && bytes[end] != '\n' && bytes[end] != '\r') ++end;
    const std::string_view text = bytes.substr(pos, end - pos);
    pos = end;
    if (pos < bytes.size()) pos += (bytes[pos] == '\r' && pos + 1 < bytes.size() && bytes[pos + 1] == '\n') ? 2 : 1;

    std::size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) ++i;
    if (i == text.size() || text[i] == ';') continue;
    if (text[i] == '[') {
      const std::size_t close = text.rfind(']');
      if (close == std::string_view::npos || close < i) {
        out.strayBrackets.push_back(number);
      } else {
        out.sections.push_back({std::string(text.substr(i + 1, close - i - 1)), number, {}});
      }
      continue;
    }
    ScannedKey key;
    key.line = number;
    key.length = text.size();
    const std::size_t eq = text.find('=');
    if (eq == std::string_view::npos) {
      key.name = std::string(TrimBlanks(text));
    } else {
      key.name = std::string(TrimBlanks(text.substr(0, eq)));
      key.value = std::string(DropQuotes(TrimBlanks(text.substr(eq + 1))));
    }
    (out.sections.empty() ? out.outside : out.sections.back().keys).push_back(std::move(key));
  }
  return out;
}

bool ScanProfileFile(const std::string& path, ScannedFile& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return false;
  out = ScanProfileText(bytes);
  return true;
}

}  // namespace brvcli
