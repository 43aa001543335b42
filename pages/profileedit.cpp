// The text of a profile file with one value set: every byte the change does
// not need is kept and new lines use the file's own line end. The same on
// every system; only how the file is replaced differs (profilewrite*.cpp).
#include <string>
#include <string_view>

#include "profile.h"
#include "profileline.h"
#include "text.h"

namespace brv {

namespace {

bool HasLineBreak(std::string_view s) {
  return s.find('\r') != std::string_view::npos || s.find('\n') != std::string_view::npos;
}

// The file's text with key = value set.
std::string WithValue(std::string_view old, std::string_view section, std::string_view key,
                      std::string_view value) {
  const std::size_t start = ContentStart(old);
  // New lines follow the file's first line end.
  std::string eol = "\n";
  {
    LineScanner lines(old, start);
    Line first;
    if (lines.next(first) && first.next == first.end + 2) eol = "\r\n";
  }
  const std::string keyLine = std::string(key) + "=" + std::string(value);

  std::string out;
  // Inserts `text` as a new line after `after`, giving that line an end if it
  // was the file's last line without one.
  auto insertAfter = [&](const Line& after, const std::string& text) {
    out.assign(old.substr(0, after.next));
    if (after.hasLineEnd()) {
      out += text + eol;
    } else {
      out += eol + text + eol;
    }
    out.append(old.substr(after.next));
  };

  LineScanner lines(old, start);
  Line line;
  while (lines.next(line)) {
    const ParsedLine header = ParseLine(old.substr(line.begin, line.end - line.begin));
    if (header.kind != LineKind::Header || !SameName(header.name, section)) continue;
    Line lastKey = line;  // without keys, a new key goes right under the header
    while (lines.next(line)) {
      const std::string_view text = old.substr(line.begin, line.end - line.begin);
      const ParsedLine p = ParseLine(text);
      if (p.kind == LineKind::Header) break;
      if (p.kind != LineKind::Key) continue;
      if (SameName(p.name, key)) {
        out.assign(old.substr(0, line.begin));
        if (p.valueStart == std::string_view::npos) {
          out.append(text);
          out += '=';
        } else {
          out.append(text.substr(0, p.valueStart));
        }
        out.append(value);
        out.append(old.substr(line.end));
        return out;
      }
      lastKey = line;
    }
    insertAfter(lastKey, keyLine);
    return out;
  }

  out.assign(old);
  if (out.size() > start && out.back() != '\n' && out.back() != '\r') out += eol;
  out += "[" + std::string(section) + "]" + eol + keyLine + eol;
  return out;
}

// The same in the file's own encoding: a UTF-16 file stays UTF-16, with
// its byte order mark, and every unit the change does not touch is kept.
std::string WithValueKeepingEncoding(std::string_view old, std::string_view section, std::string_view key,
                                     std::string_view value) {
  const auto order = Utf16ByteOrder(old);
  if (!order) return WithValue(old, section, key, value);
  Utf16Decoder decoder(*order, true);
  std::string text;
  decoder.feed(old.substr(kUtf16BomSize), text);
  const bool odd = decoder.finish(text);
  std::string out(old.substr(0, kUtf16BomSize));
  out += ToUtf16(WithValue(text, section, key, value), *order);
  if (odd) out += old.back();
  return out;
}

// A key that would not read back as itself, or would start a header or a
// comment, is refused.
bool UsableKey(std::string_view key) {
  const std::string_view trimmed = TrimBlanks(key);
  return !trimmed.empty() && trimmed.size() == key.size() && trimmed.front() != '[' &&
         trimmed.front() != ';' && key.find('=') == std::string_view::npos;
}

}  // namespace

std::string ProfileWithValue(std::string_view old, std::string_view section, std::string_view key,
                             std::string_view value) {
  return WithValueKeepingEncoding(old, section, key, value);
}

bool WritableProfileEntry(std::string_view section, std::string_view key, std::string_view value) {
  return !HasLineBreak(section) && !HasLineBreak(key) && !HasLineBreak(value) && UsableKey(key);
}

}  // namespace brv
