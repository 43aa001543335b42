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
#include "profilestream.h"
#include "text.h"

namespace brv {

namespace {

// The first key of a name in the first section of a name.
class KeyFinder {
 public:
  KeyFinder(std::string_view section, std::string_view key)
      : section_(section), key_(key), lines_([this](const LineStream::Place&, std::string_view text) {
          return line(text);
        }, 0) {
    // Outside the section only a line with a "[" can matter.
    lines_.everyLine(false);
  }

  // False once the answer is known: the rest of the text is not needed.
  bool feed(std::string_view piece) { return lines_.feed(piece); }
  void finish() { lines_.finish(); }

  // The key's line as kept, when it was found.
  const std::optional<std::string>& keyLine() const { return keyLine_; }

 private:
  bool line(std::string_view text) {
    const ParsedLine p = ParseLine(text);
    if (!in_) {
      in_ = p.kind == LineKind::Header && SameName(p.name, section_);
      lines_.everyLine(in_);
      return true;
    }
    if (p.kind == LineKind::Header) return false;  // the section ends without the key
    if (p.kind != LineKind::Key || !SameName(p.name, key_)) return true;
    keyLine_ = std::string(text);
    return false;
  }

  std::string section_;
  std::string key_;
  bool in_ = false;
  std::optional<std::string> keyLine_;
  LineStream lines_;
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
