// Reading profile files (the line rules themselves are in profileline.h).
//
// Reading rules beyond the obvious ones (chosen to match what page files and
// settings files written elsewhere expect):
// - LF, CRLF and a lone CR each end a line; the last line needs no line end.
// - A UTF-8 byte order mark at the very start of the file is skipped.
// - A header is a line whose first non-blank character is "["; its name is
//   everything between that "[" and the last "]" of the line, untrimmed. A "["
//   line without "]" is neither a header nor a key and is ignored.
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

#include <cerrno>
#include <cstring>

#include "profileline.h"
#include "text.h"

namespace brv {

namespace {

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
bool NextHeader(std::string_view all, std::size_t start, std::size_t from, Line& line, std::string_view& name) {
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
    if (next < all.size()) next += (all[next] == '\r' && next + 1 < all.size() && all[next + 1] == '\n') ? 2 : 1;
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

}  // namespace

ProfileFile::ProfileFile(const std::string& path) {
  // One read into a buffer that is not cleared first: the file is large at
  // times, and only the bytes read are ever looked at.
  if (path.empty()) return;
  // Not blocking: a FIFO without a writer must not hang the window.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return;
  }
  if (!S_ISREG(st.st_mode)) {
    // A device or a FIFO reads as an empty file: one like /dev/zero never
    // ends and would take all memory.
    ::close(fd);
    exists_ = true;
    return;
  }
  std::size_t capacity = static_cast<std::size_t>(st.st_size) + 1;
  data_.reset(new char[capacity]);
  std::size_t got = 0;
  bool ok = true;
  for (;;) {
    if (got == capacity) {  // the file grew while being read
      const std::size_t bigger = capacity * 2;
      std::unique_ptr<char[]> grown(new char[bigger]);
      std::memcpy(grown.get(), data_.get(), got);
      data_ = std::move(grown);
      capacity = bigger;
    }
    const ssize_t n = ::read(fd, data_.get() + got, capacity - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (!ok) {
    data_.reset();
    return;
  }
  size_ = got;
  exists_ = true;
}

ProfileFile ProfileFile::FromBytes(std::string_view bytes) {
  ProfileFile file;
  file.data_.reset(new char[bytes.size() + 1]);
  std::memcpy(file.data_.get(), bytes.data(), bytes.size());
  file.size_ = bytes.size();
  file.exists_ = true;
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
                                                     std::span<const Query> queries, std::size_t bufferSize) const {
  std::vector<std::optional<std::string_view>> found(queries.size());
  if (section) {
    std::size_t missing = 0;
    for (const Query& q : queries) missing += q.key.empty() ? 0 : 1;  // an empty key is never found
    const std::string_view part = text().substr(0, section->end);
    LineScanner lines(part, section->begin);
    Line line;
    while (missing > 0 && lines.next(line)) {
      const ParsedLine p = ParseLine(part.substr(line.begin, line.end - line.begin));
      if (p.kind != LineKind::Key) continue;
      for (std::size_t i = 0; i < queries.size(); ++i) {
        // The first line of a name answers; later ones are passed over.
        const std::string_view key = queries[i].key;
        if (found[i] || key.empty() || key.size() != p.name.size()) continue;
        if (AsciiUpper(key.front()) != AsciiUpper(p.name.front()) || !SameName(p.name, key)) continue;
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
  return ProfileFile(path).getString(section, key, def, bufferSize);
}

}  // namespace brv
