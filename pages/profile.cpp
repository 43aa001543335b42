// Reading profile files (the line rules themselves are in profileline.h).
//
// Reading rules beyond the obvious ones (chosen to match what page files and
// settings files written elsewhere expect):
// - LF, CRLF and a lone CR each end a line; the last line needs no line end.
// - A UTF-8 byte order mark at the very start of the file is skipped; a file
//   that starts with a UTF-16 one is UTF-16 text, read as UTF-8.
// - A header is a line whose first non-blank character is "["; its name is
//   everything between that "[" and the last "]" of the line, without blanks
//   at either end ("[ P1 ]" is P1, "[P 6]" is "P 6"). A "[" line without "]"
//   is neither a header nor a key and is ignored.
// - Lines before the first header belong to no section and are never found.
// - A line whose first non-blank character is ";" is a comment.
// - A key line splits at its first "="; a non-empty line without "=" is a key
//   with an empty value.
// - Only the first section of a name is searched, and in it the first key of a
//   name wins.
// - NUL and other binary bytes are ordinary bytes.
// Blanks are spaces and tabs.
#include "profile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>

#include "profileline.h"
#include "text.h"

namespace brv {

namespace {

// A name's length with its first and last letters, case folded: keys whose
// signatures differ are different names, so most are passed over at one compare.
std::uint32_t NameSignature(std::string_view name) {
  if (name.empty()) return 0;
  const auto length = static_cast<std::uint32_t>(std::min<std::size_t>(name.size(), 0xFFFF));
  return length << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(AsciiUpper(name.front()))) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(AsciiUpper(name.back())));
}

// What fits in a buffer of bufferSize characters with its terminator. Valid
// UTF-8 is never cut inside a character; other text is one byte per character.
std::string_view CutToBuffer(std::string_view v, std::size_t bufferSize) {
  if (bufferSize == 0) return {};
  const std::size_t limit = bufferSize - 1;
  if (v.size() <= limit) return v;
  std::size_t cut = limit;
  if (IsValidUtf8(v)) {
    while (cut > 0 && (static_cast<unsigned char>(v[cut]) & 0xC0u) == 0x80u) --cut;
  }
  return v.substr(0, cut);
}

// The next header line at or after `from`: only the "[" characters are
// visited, so looking for a section near the end of a large file costs little
// more than reading it. `start` is where the text begins (after a BOM).
bool NextHeader(std::string_view all, std::size_t start, std::size_t from, Line& line,
                std::string_view& name) {
  std::size_t pos = from;
  while (pos < all.size()) {
    const void* hit = std::memchr(all.data() + pos, '[', all.size() - pos);
    if (!hit) return false;
    const auto bracket = static_cast<std::size_t>(static_cast<const char*>(hit) - all.data());
    std::size_t begin = bracket;
    while (begin > start && IsBlank(all[begin - 1])) --begin;
    if (begin != start && all[begin - 1] != '\n' && all[begin - 1] != '\r') {
      pos = bracket + 1;  // a "[" inside a line
      continue;
    }
    std::size_t end = bracket;
    while (end < all.size() && all[end] != '\n' && all[end] != '\r') ++end;
    std::size_t next = end;
    if (next < all.size())
      next += (all[next] == '\r' && next + 1 < all.size() && all[next + 1] == '\n') ? 2 : 1;
    const ParsedLine p = ParseLine(all.substr(begin, end - begin));
    if (p.kind == LineKind::Header) {
      line = Line{begin, end, next};
      name = p.name;
      return true;
    }
    pos = next;
  }
  return false;
}

// Opened without blocking: a FIFO without a writer must not hang us. A
// folder, or a file that does not open, gives -1 with `error` set.
int OpenToRead(const std::string& path, struct stat& st, int& error) {
  error = 0;
  if (path.empty()) {
    error = ENOENT;
    return -1;
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    error = errno;
    return -1;
  }
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    error = S_ISDIR(st.st_mode) ? EISDIR : errno;
    ::close(fd);
    return -1;
  }
  return fd;
}

// Reads until `size` bytes or the end of the file. `known` is the size the
// file had when it was opened (0 when it told none): a read that brings
// exactly that much has reached the end, and one more read would only say so.
ssize_t ReadFull(int fd, char* data, std::size_t size, std::size_t known) {
  std::size_t got = 0;
  while (got < size && (known == 0 || got != known)) {
    const ssize_t n = ::read(fd, data + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return got > 0 ? static_cast<ssize_t>(got) : n;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return static_cast<ssize_t>(got);
}

// Finds the first section of one name in text handed over in pieces, after
// any byte order mark, and keeps only that section's lines. Outside it only
// a few flags per line are kept, so a line of any length costs no memory.
class SectionFinder {
 public:
  // The section comes out under a header of its own name, as a file of one
  // section.
  explicit SectionFinder(std::string_view wanted)
      : wanted_(wanted), body_("[" + wanted_ + "]\n"), lineStart_(body_.size()) {}

  // False once the section has ended: the rest of the file is not needed.
  bool feed(std::string_view piece) {
    std::size_t i = 0;
    while (i < piece.size() && where_ != Where::Done) {
      if (where_ == Where::Body) {
        i = body(piece, i);
        continue;
      }
      const char c = piece[i];
      const bool lineEnd = c == '\n' || c == '\r';
      switch (where_) {
        case Where::LineStart:
          if (c == '[') {
            header_ = Header{};
            where_ = Where::Header;
          } else if (!lineEnd && !IsBlank(c)) {
            where_ = Where::SkipLine;
          }
          ++i;
          break;
        case Where::SkipLine:
          i = skipLines(piece, i);
          break;
        case Where::Header:
          if (lineEnd) {
            endHeader();
          } else {
            headerChar(c);
          }
          ++i;
          break;
        case Where::Body:
        case Where::Done:
          break;
      }
    }
    return where_ != Where::Done;
  }

  // The end of the file: its last line needs no line end.
  void finish() {
    if (where_ == Where::Header) endHeader();
    if (where_ == Where::Body) {
      if (IsHeader(std::string_view(body_).substr(lineStart_))) body_.resize(lineStart_);
      where_ = Where::Done;
    }
  }

  bool found() const { return found_; }
  std::string takeSection() { return std::move(body_); }

 private:
  enum class Where { LineStart, SkipLine, Header, Body, Done };

  // What a header line needs: its name is the text between "[" and the
  // last "]" without blanks at either end. `at` counts the bytes after the
  // leading blanks; the name matches so far while `prefix` holds, and the
  // line names the wanted section if it ends with `match` set.
  struct Header {
    bool leading = true;
    std::size_t at = 0;
    bool prefix = true;
    bool blankTail = true;  // only blanks after the wanted name's length
    bool closed = false;
    bool match = false;
  };

  static bool IsHeader(std::string_view line) { return ParseLine(line).kind == LineKind::Header; }

  static bool IsLineEnd(char c) { return c == '\n' || c == '\r'; }

  // In the middle of a line that is no header: goes on to the next "[" that
  // starts a line, visiting only the "[" characters, as most lines have none.
  std::size_t skipLines(std::string_view piece, std::size_t from) {
    for (std::size_t pos = from; pos < piece.size();) {
      const void* hit = std::memchr(piece.data() + pos, '[', piece.size() - pos);
      if (!hit) break;
      const auto bracket = static_cast<std::size_t>(static_cast<const char*>(hit) - piece.data());
      std::size_t before = bracket;
      while (before > from && IsBlank(piece[before - 1])) --before;
      // Back at `from` there is still the start of this line: no header.
      if (before > from && IsLineEnd(piece[before - 1])) {
        header_ = Header{};
        where_ = Where::Header;
        return bracket + 1;
      }
      pos = bracket + 1;
    }
    // No header starts in the rest: the piece ends on a new line only when
    // nothing but blanks follows its last line end.
    std::size_t end = piece.size();
    while (end > from && IsBlank(piece[end - 1])) --end;
    if (end > from && IsLineEnd(piece[end - 1])) where_ = Where::LineStart;
    return piece.size();
  }

  void headerChar(char c) {
    Header& h = header_;
    if (h.leading && IsBlank(c)) return;
    h.leading = false;
    if (c == ']') {
      h.closed = true;
      // This "]" ends the name unless another one follows.
      h.match = h.prefix && h.at >= wanted_.size() && h.blankTail;
    }
    if (h.at < wanted_.size()) {
      h.prefix = h.prefix && AsciiUpper(c) == AsciiUpper(wanted_[h.at]);
    } else if (!IsBlank(c)) {
      h.blankTail = false;
    }
    ++h.at;
  }

  void endHeader() {
    if (!header_.closed) {
      where_ = Where::LineStart;  // a "[" line without "]": no header
    } else if (!header_.match) {
      where_ = Where::LineStart;  // some other section
    } else {
      found_ = true;
      where_ = Where::Body;
    }
  }

  // Keeps the section's bytes until a header line starts the next one.
  std::size_t body(std::string_view piece, std::size_t i) {
    const std::size_t from = body_.size();
    body_.append(piece.substr(i));
    const std::string_view all = body_;
    LineScanner lines(all, from);  // the line in progress began at lineStart_
    Line line;
    while (lines.next(line) && line.hasLineEnd()) {
      if (IsHeader(all.substr(lineStart_, line.end - lineStart_))) {
        body_.resize(lineStart_);
        where_ = Where::Done;
        break;
      }
      lineStart_ = line.next;
    }
    return piece.size();
  }

  std::string wanted_;
  Where where_ = Where::LineStart;
  Header header_;
  bool found_ = false;
  std::string body_;
  std::size_t lineStart_;  // in body_: the first line not yet known to be no header
};

}  // namespace

bool ReadWholeFile(const std::string& path, std::string& out, struct stat* info, int& error) {
  error = 0;
  out.clear();
  struct stat st {};
  const int fd = OpenToRead(path, st, error);
  if (fd < 0) return false;
  if (info) *info = st;
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return true;
  }
  try {
    // A regular file is read to its end, even when it grew since fstat.
    out.resize(static_cast<std::size_t>(st.st_size) + 1);
    std::size_t got = 0;
    for (;;) {
      if (got == out.size()) out.resize(out.size() * 2);
      const ssize_t n = ::read(fd, out.data() + got, out.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) error = errno;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    out.resize(got);
  } catch (const std::bad_alloc&) {
    error = EFBIG;
  } catch (const std::length_error&) {
    error = EFBIG;
  }
  ::close(fd);
  if (error != 0) std::string().swap(out);
  return error == 0;
}

ProfileFile::ProfileFile(const std::string& path) {
  std::string bytes;
  if (!ReadWholeFile(path, bytes, nullptr, error_)) return;
  adopt(std::move(bytes));
}

ProfileFile ProfileFile::FromBytes(std::string_view bytes) {
  ProfileFile file;
  file.adopt(bytes);
  return file;
}

void ProfileFile::adopt(std::string&& bytes) {
  if (Utf16ByteOrder(bytes)) {
    adopt(std::string_view(bytes));
    return;
  }
  text_ = std::move(bytes);
  exists_ = true;
}

void ProfileFile::adopt(std::string_view bytes) {
  exists_ = true;
  if (const auto order = Utf16ByteOrder(bytes)) {
    Utf16Decoder decoder(*order);
    text_.clear();
    decoder.feed(bytes.substr(kUtf16BomSize), text_);
    decoder.finish(text_);
  } else {
    text_.assign(bytes);
  }
}

ProfileFile ProfileFile::FirstSection(const std::string& path, std::string_view section,
                                      std::size_t pieceSize) {
  ProfileFile file;
  struct stat st {};
  const int fd = OpenToRead(path, st, file.error_);
  if (fd < 0) return file;
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    file.exists_ = true;
    return file;
  }
  SectionFinder finder(section);
  std::optional<Utf16Decoder> utf16;
  std::string decoded;
  try {
    // A small file needs no large buffer; one that grows is still read whole.
    // The first piece holds a whole byte order mark, however small the pieces.
    const std::size_t most = std::max<std::size_t>(pieceSize, 4);
    const std::size_t size = std::clamp<std::size_t>(static_cast<std::size_t>(st.st_size) + 1,
                                                     std::min<std::size_t>(4096, most), most);
    std::string chunk(size, '\0');
    bool first = true;
    bool atEnd = false;
    while (!atEnd) {
      // The first piece is read whole, so that a byte order mark is seen;
      // when it is short, it is all there is.
      const ssize_t n = first ? ReadFull(fd, chunk.data(), size, static_cast<std::size_t>(st.st_size))
                              : ::read(fd, chunk.data(), size);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) file.error_ = errno;
      if (n <= 0) break;
      atEnd = first && static_cast<std::size_t>(n) < size;
      if (atEnd) {
        // A file that came whole in one piece is kept whole, as small as the
        // piece: the section is found in it without copying it out first.
        chunk.resize(static_cast<std::size_t>(n));
        file.adopt(std::move(chunk));
        ::close(fd);
        return file;
      }
      std::string_view piece(chunk.data(), static_cast<std::size_t>(n));
      if (first) {
        if (const auto order = Utf16ByteOrder(piece)) {
          utf16.emplace(*order);
          piece.remove_prefix(kUtf16BomSize);
        }
      }
      if (utf16) {
        decoded.clear();
        utf16->feed(piece, decoded);
        piece = decoded;
      }
      if (first) piece.remove_prefix(ContentStart(piece));
      first = false;
      if (!finder.feed(piece)) break;
    }
    if (utf16) {
      decoded.clear();
      utf16->finish(decoded);
      finder.feed(decoded);
    }
    finder.finish();
    if (file.error_ == 0) {
      file.exists_ = true;
      if (finder.found()) file.text_ = finder.takeSection();
    }
  } catch (const std::bad_alloc&) {
    // A section too large for memory reads as no file at all.
    file.error_ = EFBIG;
  } catch (const std::length_error&) {
    file.error_ = EFBIG;
  }
  ::close(fd);
  if (file.error_ != 0) file.text_.clear();
  return file;
}

std::optional<ProfileFile::SectionRange> ProfileFile::findSection(std::string_view section) const {
  if (!exists_) return std::nullopt;
  if (indexed_) {
    const auto it = index_.find(UpperName(section));
    if (it == index_.end()) return std::nullopt;
    return it->second;
  }
  const std::string_view all = text();
  const std::size_t start = ContentStart(all);
  std::string_view name;
  Line header;
  for (std::size_t pos = start; NextHeader(all, start, pos, header, name); pos = header.next) {
    if (!SameName(name, section)) continue;
    SectionRange range;
    range.begin = header.next;
    range.end = all.size();
    Line following;
    if (NextHeader(all, start, header.next, following, name)) range.end = following.begin;
    return range;
  }
  return std::nullopt;
}

void ProfileFile::indexSections() {
  index_.clear();
  const std::string_view all = text();
  const std::size_t start = ContentStart(all);
  std::string_view name;
  Line header;
  bool have = NextHeader(all, start, start, header, name);
  while (have) {
    const std::string upper = UpperName(name);
    const std::size_t begin = header.next;
    have = NextHeader(all, start, header.next, header, name);
    index_.emplace(upper, SectionRange{begin, have ? header.begin : all.size()});  // the first of a name wins
  }
  indexed_ = true;
}

std::optional<std::string_view> ProfileFile::findKey(SectionRange range, std::string_view key) const {
  if (key.empty()) return std::nullopt;
  const std::string_view part = text().substr(0, range.end);
  LineScanner lines(part, range.begin);
  Line line;
  while (lines.next(line)) {
    const ParsedLine p = ParseLine(part.substr(line.begin, line.end - line.begin));
    if (p.kind == LineKind::Key && SameName(p.name, key)) return DropQuotes(p.value);
  }
  return std::nullopt;
}

std::optional<std::string_view> ProfileFile::find(std::string_view section, std::string_view key) const {
  const auto range = findSection(section);
  if (!range) return std::nullopt;
  return findKey(*range, key);
}

std::string ProfileFile::getString(std::string_view section, std::string_view key, std::string_view def,
                                   std::size_t bufferSize) const {
  const auto value = find(section, key);
  return std::string(CutToBuffer(value ? *value : def, bufferSize));
}

std::string ProfileFile::getString(const std::optional<SectionRange>& section, std::string_view key,
                                   std::string_view def, std::size_t bufferSize) const {
  std::optional<std::string_view> value;
  if (section) value = findKey(*section, key);
  return std::string(CutToBuffer(value ? *value : def, bufferSize));
}

std::vector<std::string_view> ProfileFile::getValues(const std::optional<SectionRange>& section,
                                                     std::span<const Query> queries,
                                                     std::size_t bufferSize) const {
  std::vector<std::optional<std::string_view>> found(queries.size());
  if (section) {
    // The queries in the order of their names' signatures: a key line finds
    // the queries of its name by halving instead of comparing with each.
    std::vector<std::pair<std::uint32_t, std::size_t>> bySignature;
    bySignature.reserve(queries.size());
    for (std::size_t i = 0; i < queries.size(); ++i) {
      // An empty key is never found.
      if (!queries[i].key.empty()) bySignature.emplace_back(NameSignature(queries[i].key), i);
    }
    std::sort(bySignature.begin(), bySignature.end());
    std::size_t missing = bySignature.size();
    const std::string_view part = text().substr(0, section->end);
    LineScanner lines(part, section->begin);
    Line line;
    while (missing > 0 && lines.next(line)) {
      const ParsedLine p = ParseLine(part.substr(line.begin, line.end - line.begin));
      if (p.kind != LineKind::Key) continue;
      const std::uint32_t signature = NameSignature(p.name);
      auto it =
          std::lower_bound(bySignature.begin(), bySignature.end(), std::make_pair(signature, std::size_t{0}));
      for (; it != bySignature.end() && it->first == signature; ++it) {
        // The first line of a name answers; later ones are passed over.
        const std::size_t i = it->second;
        if (found[i] || !SameName(p.name, queries[i].key)) continue;
        found[i] = DropQuotes(p.value);
        --missing;
      }
    }
  }
  std::vector<std::string_view> out;
  out.reserve(queries.size());
  for (std::size_t i = 0; i < queries.size(); ++i) {
    out.push_back(CutToBuffer(found[i] ? *found[i] : queries[i].def, bufferSize));
  }
  return out;
}

std::string GetPrivateProfileString(std::string_view section, std::string_view key, std::string_view def,
                                    std::size_t bufferSize, const std::string& path) {
  return ProfileFile::FirstSection(path, section).getString(section, key, def, bufferSize);
}

}  // namespace brv
