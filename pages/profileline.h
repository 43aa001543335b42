// The line rules of profile files, shared by the reader, the writer and the
// authors' tool, so that all three see the same lines.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace brv {

inline constexpr std::string_view kBom = "\xEF\xBB\xBF";

// Blanks around names and values: besides space and tab the platform drops
// VT, FF and the DOS end-of-file mark Ctrl-Z (files from DOS-era tools end
// with one). A no-break space is text.
inline bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\x1a'; }

inline std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

inline char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

inline std::string UpperName(std::string_view name) {
  std::string out(name);
  for (char& c : out) c = AsciiUpper(c);
  return out;
}

inline bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  }
  return true;
}

// One line: its text is [begin, end); the next line starts at next.
struct Line {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::size_t next = 0;
  bool hasLineEnd() const { return next > end; }
};

// Walks the lines of a buffer without copying; the next CR and LF are each
// searched once and remembered, so a file is scanned in linear time.
class LineScanner {
 public:
  LineScanner(std::string_view s, std::size_t pos) : s_(s), pos_(pos) {
    lf_ = findFrom('\n', pos_);
    cr_ = findFrom('\r', pos_);
  }

  // The next line that holds `c`, passing over the lines before it unread:
  // only a line with a "[" can be a header, and most lines have none.
  bool nextWith(char c, Line& line) {
    if (pos_ >= s_.size()) return false;
    const std::size_t hit = findFrom(c, pos_);
    if (hit == s_.size()) {
      pos_ = hit;
      return false;
    }
    pos_ = LineStart(s_, pos_, hit);
    return next(line);
  }

  // Where the line that holds `at` starts, `from` being the start of a line.
  static std::size_t LineStart(std::string_view s, std::size_t from, std::size_t at) {
    std::size_t start = from;
    const std::string_view before = s.substr(from, at > from ? at - from : 0);
    for (const char end : {'\n', '\r'}) {
      const std::size_t p = before.rfind(end);
      if (p != std::string_view::npos) start = std::max(start, from + p + 1);
    }
    return start;
  }

  bool next(Line& line) {
    if (pos_ >= s_.size()) return false;
    if (lf_ < pos_) lf_ = findFrom('\n', pos_);
    if (cr_ < pos_) cr_ = findFrom('\r', pos_);
    const std::size_t e = lf_ < cr_ ? lf_ : cr_;
    line.begin = pos_;
    line.end = e;
    if (e == s_.size()) {
      pos_ = e;
    } else if (s_[e] == '\r' && e + 1 < s_.size() && s_[e + 1] == '\n') {
      pos_ = e + 2;
    } else {
      pos_ = e + 1;
    }
    line.next = pos_;
    return true;
  }

 private:
  std::size_t findFrom(char c, std::size_t from) const {
    if (from >= s_.size()) return s_.size();
    const void* p = std::memchr(s_.data() + from, c, s_.size() - from);
    return p ? static_cast<std::size_t>(static_cast<const char*>(p) - s_.data()) : s_.size();
  }

  std::string_view s_;
  std::size_t pos_;
  std::size_t lf_;
  std::size_t cr_;
};

enum class LineKind { Empty, Header, Comment, Key, Other };

struct ParsedLine {
  LineKind kind = LineKind::Empty;
  std::string_view name;       // header name, or key name without blanks
  std::string_view value;      // key value without blanks (quotes still on)
  std::size_t valueStart = 0;  // offset just after "=", or npos without one
  // A key line without "=" names a key that has no value: reading it gives
  // the caller's default, yet as the first line of its name it is the one
  // found, so a later line of that name is never read.
  bool hasValue() const { return valueStart != std::string_view::npos; }
};

// What one line of a profile file is: the one rule for headers and keys of
// the reader, the writer and the authors' tool. A NUL ends a name or a value
// (the platform hands them on as C strings), though not the line.
ParsedLine ParseLine(std::string_view text);

// The value without one matching pair of enclosing double or single quotes.
std::string_view DropQuotes(std::string_view v);

// Where the text starts: after a UTF-8 byte order mark, if there is one.
inline std::size_t ContentStart(std::string_view bytes) {
  return bytes.substr(0, kBom.size()) == kBom ? kBom.size() : 0;
}

}  // namespace brv
