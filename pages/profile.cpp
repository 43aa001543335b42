// Reading profile files: every line, whether it comes from memory or from
// disk in pieces, goes whole through the one line rule of profileline.h.
//
// Reading rules beyond the obvious ones (chosen to match what page files and
// settings files written elsewhere expect, byte for byte):
// - LF, CRLF and a lone CR each end a line; the last line needs no line end.
// - A UTF-8 byte order mark at the very start of the file is skipped; a file
//   that starts with a UTF-16 one is UTF-16 text, read as UTF-8. Either way
//   the platform reads the file as Unicode, so a buffer counts UTF-16 units.
// - Blanks are space, tab, VT, FF and Ctrl-Z.
// - A header is a line whose first non-blank character is "["; its name is
//   everything between that "[" and the last "]" of the line, without blanks
//   at either end ("[ P1 ]" is P1, "[P 6]" is "P 6"). A "[" line without "]"
//   is neither a header nor a key and is ignored.
// - Lines before the first header belong to no section and are never found.
// - A line whose first non-blank character is ";" is a comment.
// - A key line splits at its first "="; a line without "=" is a key without
//   a value, which reads as the default and hides later lines of its name.
// - A NUL ends a name or a value; the line goes on to its line end.
// - Only the first section of a name is searched, and in it the first key of a
//   name wins.
#include "profile.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>

#include "fd.h"
#include "profileline.h"
#include "sysfile.h"
#include "text.h"

namespace brv {

namespace {

std::size_t Utf8Length(unsigned char lead) { return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4; }

// What fits in a buffer of bufferSize characters with its terminator. The
// platform counts bytes of its code page, or UTF-16 units in a Unicode file.
// Text that is not UTF-8 is one byte per character.
std::string_view CutToBuffer(std::string_view v, std::size_t bufferSize, bool unicode, ReadAs as) {
  if (bufferSize == 0) return {};
  const std::size_t limit = bufferSize - 1;
  if (v.size() <= limit) return v;  // never more characters than bytes
  if (!IsValidUtf8(v)) return v.substr(0, limit);
  const bool number = as == ReadAs::Number;
  if (!unicode) {
    if (number) return v.substr(0, limit);
    std::size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(v[cut]) & 0xC0u) == 0x80u) --cut;
    return v.substr(0, cut);
  }
  std::size_t units = 0;
  for (std::size_t i = 0; i < v.size();) {
    const std::size_t bytes = Utf8Length(static_cast<unsigned char>(v[i]));
    const std::size_t need = bytes == 4 ? 2 : 1;
    if (units + need > limit) return v.substr(0, number && units < limit ? i + 1 : i);
    units += need;
    i += bytes;
  }
  return v;
}

bool HasNonBlank(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char c) { return !IsBlank(c); });
}

// The lines of text handed over in pieces, each given whole to the line
// rule, and the first section of one name kept. Outside that section a line
// costs at most kLongLine bytes: of a longer one only its start is kept, and
// of the rest what the header rule asks (whether a "]" follows, and anything
// but blanks before the last one): enough for any name shorter than that.
class SectionReader {
 public:
  static constexpr std::size_t kLongLine = 64 * 1024;

  explicit SectionReader(std::string_view wanted) : wanted_(wanted) {}

  // False once the section has ended: the rest of the file is not needed.
  bool feed(std::string_view piece) {
    std::size_t from = 0;
    if (started_) {
      // The line carried over from the last piece goes on to its end.
      LineScanner first(piece, 0);
      Line l;
      if (!first.next(l)) return true;
      extend(piece.substr(0, l.end));
      if (!l.hasLineEnd()) return true;
      if (!endLine()) return false;
      from = l.next;
    }
    // Only lines with a "[" go to the line rule, as only they can start or
    // end the section; inside it the lines between are kept as they are.
    // Showing the last page of a 1 MB file takes 0.12 ms so, 0.9 ms with
    // every line through the rule.
    LineScanner lines(piece, from);
    Line l;
    while (lines.nextWith('[', l)) {
      if (in_) body_.append(piece.substr(from, l.begin - from));
      const std::string_view text = piece.substr(l.begin, l.end - l.begin);
      if (!l.hasLineEnd()) {
        extend(text);
        return true;
      }
      if (!take(text)) return false;
      from = l.next;
    }
    // The rest after the last line end is the line in progress.
    const std::size_t tail = LineScanner::LineStart(piece, from, piece.size());
    if (in_) body_.append(piece.substr(from, tail - from));
    extend(piece.substr(tail));
    return true;
  }

  // The end of the text: its last line needs no line end.
  void finish() {
    if (started_) endLine();
  }

  bool found() const { return found_; }
  std::string takeSection() { return std::move(body_); }

 private:
  // The line in progress goes on with `text`.
  void extend(std::string_view text) {
    // Leading blanks change no line's meaning, nor do blanks that follow a
    // leading "[": a header's name is taken without them.
    const auto dropBlanks = [&text] {
      while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    };
    if (!started_) {
      dropBlanks();
      if (text.empty()) return;
      started_ = true;
      if (text.front() == '[') {
        line_ += '[';  // the line is empty here
        text.remove_prefix(1);
      }
    }
    if (line_ == "[") dropBlanks();
    if (in_ || line_.size() + text.size() <= kLongLine) {
      line_.append(text);
      return;
    }
    const std::size_t room = kLongLine - std::min(line_.size(), kLongLine);
    line_.append(text.substr(0, room));
    text.remove_prefix(room);
    const std::size_t bracket = text.rfind(']');
    if (bracket != std::string_view::npos) {
      textBeforeBracket_ = dropped_ || HasNonBlank(text.substr(0, bracket));
      bracketAfter_ = true;
    }
    dropped_ = dropped_ || HasNonBlank(text);
  }

  bool endLine() {
    if (textBeforeBracket_) line_ += '\x01';
    if (bracketAfter_) line_ += ']';
    const bool more = take(line_);
    line_.clear();
    started_ = dropped_ = textBeforeBracket_ = bracketAfter_ = false;
    return more;
  }

  // One whole line: false when it ends the section.
  bool take(std::string_view text) {
    const ParsedLine p = ParseLine(text);
    if (!in_) {
      if (p.kind == LineKind::Header && SameName(p.name, wanted_)) {
        // The section comes out under a header of its own name, as a file
        // of one section.
        in_ = found_ = true;
        body_ = "[" + wanted_ + "]\n";
      }
      return true;
    }
    if (p.kind == LineKind::Header) return false;
    body_.append(text);
    body_ += '\n';
    return true;
  }

  std::string wanted_;
  bool in_ = false;
  bool found_ = false;
  std::string body_;
  std::string line_;  // the line in progress, without its leading blanks
  bool started_ = false;
  bool dropped_ = false;            // a non-blank beyond kLongLine
  bool textBeforeBracket_ = false;  // ... before the last "]" beyond it
  bool bracketAfter_ = false;       // a "]" beyond kLongLine
};

// Opened without blocking: a FIFO without a writer must not hang us. A
// folder, or a file that does not open, gives no descriptor with `error` set.
Fd OpenToRead(const std::string& path, struct stat& st, int& error) {
  error = 0;
  if (path.empty()) {
    error = ENOENT;
    return Fd();
  }
  Fd fd = OpenForReading(path);
  if (!fd) {
    error = errno;
    return fd;
  }
  if (::fstat(fd.get(), &st) != 0 || S_ISDIR(st.st_mode)) {
    error = S_ISDIR(st.st_mode) ? EISDIR : errno;
    return Fd();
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

}  // namespace

bool ReadWholeFile(const std::string& path, std::string& out, struct stat* info, int& error, Fd* open) {
  error = 0;
  out.clear();
  struct stat st {};
  Fd fd = OpenToRead(path, st, error);
  if (!fd) return false;
  if (info) *info = st;
  if (!S_ISREG(st.st_mode)) return true;
  try {
    // A regular file is read to its end, even when it grew since fstat.
    out.resize(static_cast<std::size_t>(st.st_size) + 1);
    std::size_t got = 0;
    for (;;) {
      if (got == out.size()) out.resize(out.size() * 2);
      const ssize_t n = ::read(fd.get(), out.data() + got, out.size() - got);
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
  if (error != 0) std::string().swap(out);
  if (open && error == 0) *open = std::move(fd);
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
  unicode_ = ContentStart(text_) > 0;
}

void ProfileFile::adopt(std::string_view bytes) {
  exists_ = true;
  if (const auto order = Utf16ByteOrder(bytes)) {
    Utf16Decoder decoder(*order);
    text_.clear();
    decoder.feed(bytes.substr(kUtf16BomSize), text_);
    decoder.finish(text_);
    unicode_ = true;
  } else {
    text_.assign(bytes);
    unicode_ = ContentStart(text_) > 0;
  }
}

ProfileFile ProfileFile::FirstSection(const std::string& path, std::string_view section,
                                      std::size_t pieceSize) {
  ProfileFile file;
  struct stat st {};
  const Fd fd = OpenToRead(path, st, file.error_);
  if (!fd) return file;
  if (!S_ISREG(st.st_mode)) {
    file.exists_ = true;
    return file;
  }
  SectionReader reader(section);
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
    for (;;) {
      // The first piece is read whole, so that a byte order mark is seen;
      // when it is short, it is all there is.
      const ssize_t n = first ? ReadFull(fd.get(), chunk.data(), size, static_cast<std::size_t>(st.st_size))
                              : ::read(fd.get(), chunk.data(), size);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) file.error_ = errno;
      if (n <= 0) break;
      if (first && static_cast<std::size_t>(n) < size) {
        // A file that came whole in one piece is kept whole, as small as the
        // piece: the section is found in it without copying it out first.
        chunk.resize(static_cast<std::size_t>(n));
        file.adopt(std::move(chunk));
        return file;
      }
      std::string_view piece(chunk.data(), static_cast<std::size_t>(n));
      if (first) {
        if (const auto order = Utf16ByteOrder(piece)) {
          utf16.emplace(*order);
          piece.remove_prefix(kUtf16BomSize);
          file.unicode_ = true;
        }
      }
      if (utf16) {
        decoded.clear();
        utf16->feed(piece, decoded);
        piece = decoded;
      }
      if (first && ContentStart(piece) > 0) {
        piece.remove_prefix(ContentStart(piece));
        file.unicode_ = true;
      }
      first = false;
      if (!reader.feed(piece)) break;
    }
    if (utf16) {
      decoded.clear();
      utf16->finish(decoded);
      reader.feed(decoded);
    }
    reader.finish();
    if (file.error_ == 0) {
      file.exists_ = true;
      if (reader.found()) file.text_ = reader.takeSection();
    }
  } catch (const std::bad_alloc&) {
    // A section too large for memory reads as no file at all.
    file.error_ = EFBIG;
  } catch (const std::length_error&) {
    file.error_ = EFBIG;
  }
  if (file.error_ != 0) file.text_.clear();
  return file;
}

std::optional<SectionRange> ProfileFile::findSection(std::string_view section) const {
  if (!exists_) return std::nullopt;
  if (indexed_) {
    const auto it = index_.find(UpperName(section));
    if (it == index_.end()) return std::nullopt;
    return it->second;
  }
  const std::string_view all = text();
  LineScanner lines(all, ContentStart(all));
  Line line;
  std::optional<SectionRange> found;
  while (lines.nextWith('[', line)) {
    const ParsedLine p = ParseLine(all.substr(line.begin, line.end - line.begin));
    if (p.kind != LineKind::Header) continue;
    if (found) {
      found->end = line.begin;
      break;
    }
    if (SameName(p.name, section)) found = SectionRange{line.next, all.size()};
  }
  return found;
}

void ProfileFile::indexSections() {
  index_.clear();
  const std::string_view all = text();
  LineScanner lines(all, ContentStart(all));
  Line line;
  SectionRange* open = nullptr;  // the section being read, when it is the first of its name
  while (lines.nextWith('[', line)) {
    const ParsedLine p = ParseLine(all.substr(line.begin, line.end - line.begin));
    if (p.kind != LineKind::Header) continue;
    if (open) open->end = line.begin;
    const auto [it, added] = index_.emplace(UpperName(p.name), SectionRange{line.next, all.size()});
    open = added ? &it->second : nullptr;  // the first of a name wins
  }
  indexed_ = true;
}

std::string ProfileFile::getString(std::string_view section, std::string_view key, std::string_view def,
                                   std::size_t bufferSize, ReadAs as) const {
  return getString(findSection(section), key, def, bufferSize, as);
}

std::string ProfileFile::getString(const std::optional<SectionRange>& section, std::string_view key,
                                   std::string_view def, std::size_t bufferSize, ReadAs as) const {
  const Query query{key, def, as};
  return std::string(getValues(section, std::span(&query, 1), bufferSize).front());
}

std::vector<std::string_view> ProfileFile::getValues(const std::optional<SectionRange>& section,
                                                     std::span<const Query> queries,
                                                     std::size_t bufferSize) const {
  std::vector<std::string_view> out(queries.size());
  std::vector<char> open(queries.size());  // not answered yet
  std::size_t missing = 0;
  for (std::size_t i = 0; i < queries.size(); ++i) {
    out[i] = queries[i].def;
    open[i] = section && !queries[i].key.empty();  // an empty key is never found
    missing += open[i] ? 1 : 0;
  }
  if (section) {
    const std::string_view part = text().substr(0, section->end);
    LineScanner lines(part, section->begin);
    Line line;
    while (missing > 0 && lines.next(line)) {
      const ParsedLine p = ParseLine(part.substr(line.begin, line.end - line.begin));
      if (p.kind != LineKind::Key) continue;
      for (std::size_t i = 0; i < queries.size(); ++i) {
        // The first line of a name answers; later ones are passed over.
        if (!open[i] || !SameName(p.name, queries[i].key)) continue;
        open[i] = 0;
        --missing;
        if (p.hasValue()) out[i] = DropQuotes(p.value);
      }
    }
  }
  for (std::size_t i = 0; i < queries.size(); ++i)
    out[i] = CutToBuffer(out[i], bufferSize, unicode_, queries[i].as);
  return out;
}

#ifndef _WIN32  // Windows has the system's own (profile_win.cpp)
std::string GetPrivateProfileString(std::string_view section, std::string_view key, std::string_view def,
                                    std::size_t bufferSize, const std::string& path, ReadAs as) {
  return ProfileFile::FirstSection(path, section).getString(section, key, def, bufferSize, as);
}
#endif

}  // namespace brv
