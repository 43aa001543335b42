// The INI layer: reading and writing one value at a time.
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
// Blanks are spaces and tabs. Writing keeps every byte it does not have to
// change, uses the file's own line end for new lines and replaces the file
// atomically.
#include "profile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "text.h"

namespace brv {

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool SameName(std::string_view a, std::string_view b) {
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
  std::string_view name;   // header name, or key name without blanks
  std::string_view value;  // key value without blanks (quotes still on)
  std::size_t valueStart = 0;  // offset just after "=", or npos without one
};

ParsedLine ParseLine(std::string_view text) {
  ParsedLine out;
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
    out.name = text.substr(i + 1, close - i - 1);
    return out;
  }
  if (text[i] == ';') {
    out.kind = LineKind::Comment;
    return out;
  }
  out.kind = LineKind::Key;
  const std::size_t eq = text.find('=');
  if (eq == std::string_view::npos) {
    out.name = TrimBlanks(text);
  } else {
    out.name = TrimBlanks(text.substr(0, eq));
    out.value = TrimBlanks(text.substr(eq + 1));
    out.valueStart = eq + 1;
  }
  return out;
}

std::string_view DropQuotes(std::string_view v) {
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
    return v.substr(1, v.size() - 2);
  }
  return v;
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

std::size_t ContentStart(std::string_view bytes) {
  return bytes.substr(0, kBom.size()) == kBom ? kBom.size() : 0;
}

// The whole file with one read; false when it cannot be read (or is a folder).
bool ReadWholeFile(const std::string& path, std::string& out, struct stat* info, int* error) {
  *error = 0;
  // Not blocking: a FIFO without a writer must not hang us.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    *error = errno;
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    // A folder, a device or a FIFO is no settings file, and one like
    // /dev/zero never ends: it is not read at all.
    *error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    ::close(fd);
    return false;
  }
  out.clear();
  if (S_ISREG(st.st_mode) && st.st_size > 0) out.resize(static_cast<std::size_t>(st.st_size));
  std::size_t got = 0;
  bool ok = true;
  for (;;) {
    if (got == out.size()) out.resize(out.size() + (out.size() < 4096 ? 4096 : out.size() / 2));
    const ssize_t n = ::read(fd, out.data() + got, out.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      *error = errno;
      ok = false;
      break;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  out.resize(got);
  if (info) *info = st;
  ::close(fd);
  return ok;
}

bool HasLineBreak(std::string_view s) {
  return s.find('\r') != std::string_view::npos || s.find('\n') != std::string_view::npos;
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

std::optional<ProfileFile::SectionRange> ProfileFile::findSection(std::string_view section) const {
  if (!exists_) return std::nullopt;
  const std::string_view all = bytes();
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

std::optional<std::string_view> ProfileFile::findKey(SectionRange range, std::string_view key) const {
  if (key.empty()) return std::nullopt;
  const std::string_view part = bytes().substr(0, range.end);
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
    const std::string_view part = bytes().substr(0, section->end);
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

namespace {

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

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The file a write must replace: symbolic links followed to their final
// target, which need not exist yet.
bool ResolveTarget(const std::string& path, std::string& target) {
  target = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
    std::string link(PATH_MAX, '\0');
    const ssize_t n = ::readlink(target.c_str(), link.data(), link.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= link.size()) return false;
    link.resize(static_cast<std::size_t>(n));
    target = link.front() == '/' ? link : FolderOf(target) + "/" + link;
  }
  return false;  // a loop of links
}

bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

mode_t NewFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return static_cast<mode_t>(0644 & ~mask);
}

// A writer that is killed leaves its temporary file behind. Every writer holds
// an exclusive lock on its own temporary file until it is renamed into place,
// and the kernel drops the lock of a process that dies, so a temporary file of
// ours that can be locked is a left-over: each write removes those first.
void RemoveLeftOvers(const std::string& folder, const std::string& prefix) {
  DIR* d = ::opendir(folder.c_str());
  if (!d) return;
  while (const dirent* e = ::readdir(d)) {
    const std::string_view name = e->d_name;
    if (name.size() != prefix.size() + 6 || name.substr(0, prefix.size()) != prefix) continue;
    const std::string path = folder + "/" + std::string(name);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) continue;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      ::unlink(path.c_str());
    }
    ::close(fd);
  }
  ::closedir(d);
}

// A new temporary file, locked. Another writer's clean-up may remove it
// between its creation and the lock; then we make another.
int MakeLockedTemporary(std::string& tmp, const std::string& pattern) {
  for (int attempt = 0; attempt < 5; ++attempt) {
    tmp = pattern;
    const int fd = ::mkstemp(tmp.data());
    if (fd < 0) return -1;
    struct stat st {};
    if (::flock(fd, LOCK_EX) == 0 && ::fstat(fd, &st) == 0 && st.st_nlink > 0) return fd;
    ::close(fd);
  }
  return -1;
}

bool ReplaceAtomically(const std::string& target, std::string_view data, const struct stat* old) {
  const std::size_t slash = target.rfind('/');
  const std::string folder = FolderOf(target);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  const std::string prefix = "." + base + ".";
  RemoveLeftOvers(folder, prefix);
  std::string tmp;
  const int fd = MakeLockedTemporary(tmp, folder + "/" + prefix + "XXXXXX");
  if (fd < 0) return false;
  bool ok = WriteAll(fd, data);
  if (ok && old) {
    // Keep the owner where we may (a failure here is not a reason to fail).
    [[maybe_unused]] const int chowned = ::fchown(fd, old->st_uid, old->st_gid);
  }
  ok = ok && ::fchmod(fd, old ? (old->st_mode & 07777) : NewFileMode()) == 0;
  ok = ok && ::fsync(fd) == 0;
  // Renamed while still locked, so that no clean-up takes it for a left-over.
  ok = ok && ::rename(tmp.c_str(), target.c_str()) == 0;
  if (!ok) ::unlink(tmp.c_str());
  ok = (::close(fd) == 0) && ok;
  if (!ok) return false;
  // The rename has happened; a folder that cannot be synced still holds it.
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

// A key that would not read back as itself, or would start a header or a
// comment, is refused.
bool UsableKey(std::string_view key) {
  const std::string_view trimmed = TrimBlanks(key);
  return !trimmed.empty() && trimmed.size() == key.size() && trimmed.front() != '[' &&
         trimmed.front() != ';' && key.find('=') == std::string_view::npos;
}

}  // namespace

bool WritePrivateProfileString(std::string_view section, std::string_view key, std::string_view value,
                               const std::string& path) {
  if (path.empty() || HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value)) return false;
  if (!UsableKey(key)) return false;
  std::string target;
  if (!ResolveTarget(path, target)) return false;

  std::string old;
  struct stat info {};
  int error = 0;
  const bool existed = ReadWholeFile(target, old, &info, &error);
  if (!existed && error != ENOENT) return false;
  if (existed && !S_ISREG(info.st_mode)) return false;

  const std::string updated = WithValue(old, section, key, value);
  if (existed && updated == old) return true;
  return ReplaceAtomically(target, updated, existed ? &info : nullptr);
}

}  // namespace brv
