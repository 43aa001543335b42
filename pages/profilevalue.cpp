// One value of a profile file read as a stream: the memory it takes does not
// grow with the file, so a settings file of any size is answered (a 2 GB
// one took 6.3 GB read whole).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <optional>
#include <string>

#include "fd.h"
#include "profile.h"
#include "profileline.h"
#include "text.h"

namespace brv {

namespace {

// The lines of a text handed over in pieces, until the first key of a name
// in the first section of a name. Of a line only its first kLongLine bytes
// are kept, and of the rest what the header rule asks: whether a "]"
// follows, and whether anything but blanks comes before the last one.
class KeyFinder {
 public:
  static constexpr std::size_t kLongLine = 64 * 1024;

  KeyFinder(std::string_view section, std::string_view key) : section_(section), key_(key) {}

  // False once the answer is known: the rest of the text is not needed.
  bool feed(std::string_view piece) {
    LineScanner lines(piece, 0);
    Line l;
    std::size_t done = 0;  // where the lines not yet handed on start
    if (carrying_) {
      if (!lines.next(l)) return true;
      add(piece.substr(l.begin, l.end - l.begin));
      if (!l.hasLineEnd()) return true;
      if (!endLine()) return false;
      done = l.next;
    }
    // Outside the section only a line with a "[" can matter.
    while (in_ ? lines.next(l) : lines.nextWith('[', l)) {
      add(piece.substr(l.begin, l.end - l.begin));
      if (!l.hasLineEnd()) {
        carrying_ = true;
        return true;
      }
      if (!endLine()) return false;
      done = l.next;
    }
    // The line in progress at the end may get its "[" in the next piece.
    const std::size_t tail = LineScanner::LineStart(piece, done, piece.size());
    if (tail < piece.size()) {
      add(piece.substr(tail));
      carrying_ = true;
    }
    return true;
  }

  // The end of the text: its last line needs no line end.
  void finish() {
    if (carrying_) endLine();
  }

  // The key's whole line, when it was found.
  const std::optional<std::string>& keyLine() const { return keyLine_; }

 private:
  void add(std::string_view text) {
    if (!carrying_) {
      carrying_ = true;
      line_.clear();
    }
    // Blanks at the start change no line's meaning, nor do those after a
    // leading "[".
    if (line_.empty() || line_ == "[") {
      while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    }
    const std::size_t room = kLongLine - std::min(line_.size(), kLongLine);
    line_.append(text.substr(0, room));
    if (text.size() <= room) return;
    text.remove_prefix(room);
    if (const std::size_t bracket = text.rfind(']'); bracket != std::string_view::npos) {
      textBeforeBracket_ = dropped_ || HasNonBlank(text.substr(0, bracket));
      bracketAfter_ = true;
    }
    dropped_ = dropped_ || HasNonBlank(text);
  }

  static bool HasNonBlank(std::string_view s) {
    for (const char c : s)
      if (!IsBlank(c)) return true;
    return false;
  }

  // One whole line: false when it answers.
  bool endLine() {
    if (textBeforeBracket_) line_ += '\x01';
    if (bracketAfter_) line_ += ']';
    carrying_ = dropped_ = textBeforeBracket_ = bracketAfter_ = false;
    const ParsedLine p = ParseLine(line_);
    if (!in_) {
      in_ = p.kind == LineKind::Header && SameName(p.name, section_);
      return true;
    }
    if (p.kind == LineKind::Header) return false;  // the section ends without the key
    if (p.kind != LineKind::Key || !SameName(p.name, key_)) return true;
    keyLine_ = line_;
    return false;
  }

  std::string section_;
  std::string key_;
  bool in_ = false;
  std::optional<std::string> keyLine_;
  std::string line_;  // the line in progress
  bool carrying_ = false;
  bool dropped_ = false;
  bool textBeforeBracket_ = false;
  bool bracketAfter_ = false;
};

constexpr std::size_t kPiece = 64 * 1024;

}  // namespace

ProfileValue ReadProfileValue(std::string_view section, std::string_view key, std::string_view def,
                              std::size_t bufferSize, const std::string& path, ReadAs as) {
  ProfileValue out;
  out.text = def;
  if (path.empty()) {
    out.error = ENOENT;
    return out;
  }
  // Without blocking: a FIFO without a writer must not hang us.
  const Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  struct stat st {};
  if (!fd || ::fstat(fd.get(), &st) != 0) {
    out.error = errno;
    return out;
  }
  if (S_ISDIR(st.st_mode)) out.error = EISDIR;
  // A device or a FIFO reads as empty: one like /dev/zero never ends.
  if (!S_ISREG(st.st_mode)) return out;
  try {
    KeyFinder finder(section, key);
    std::string piece(kPiece, '\0');
    std::string decoded;
    std::optional<Utf16Decoder> utf16;
    bool unicode = false;
    bool first = true;
    bool atStart = true;
    for (;;) {
      std::size_t got = 0;
      // The first piece is read until it holds a whole byte order mark.
      while (got < (first ? 3 : 1)) {
        const ssize_t n = ::read(fd.get(), piece.data() + got, piece.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
          out.error = errno;
          return out;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
      }
      if (got == 0) break;
      std::string_view text(piece.data(), got);
      if (first) {
        first = false;
        if (const auto order = Utf16ByteOrder(text)) {
          utf16.emplace(*order);
          text.remove_prefix(kUtf16BomSize);
          unicode = true;
        }
      }
      if (utf16) {
        decoded.clear();
        utf16->feed(text, decoded);
        text = decoded;
      }
      // A UTF-8 mark counts only at the very start of the text.
      if (atStart && !text.empty()) {
        atStart = false;
        if (ContentStart(text) > 0) {
          text.remove_prefix(kBom.size());
          unicode = true;
        }
      }
      if (!finder.feed(text)) break;
    }
    if (utf16) {
      decoded.clear();
      utf16->finish(decoded);
      finder.feed(decoded);
    }
    finder.finish();
    if (!finder.keyLine()) return out;
    // The one line, as a file of its own, goes through the very rules every
    // other read uses: quotes, blanks, the buffer.
    const std::string one = std::string(unicode ? kBom : "") + "[" + std::string(section) + "]\n" +
                            *finder.keyLine() + "\n";
    out.text = ProfileFile::FromBytes(one).getString(section, key, def, bufferSize, as);
  } catch (const std::bad_alloc&) {
    out.error = ENOMEM;
  }
  return out;
}

}  // namespace brv
