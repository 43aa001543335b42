#pragma once
#include <sys/stat.h>

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace brv {

class Fd;

// Buffer size of a profile read: a value keeps at most its first 4095 bytes.
inline constexpr std::size_t kProfileBufferSize = 4096;

// The whole of a file as the profile functions read it, opened without
// blocking. A device or a FIFO reads as empty (one like /dev/zero never
// ends); a folder, a file that cannot be opened or read, and one too large
// for memory give false with `error` set (EISDIR, EFBIG ...). `info`, when
// given, says what the file is.
// `open`, when given, keeps the file open, so that its inode number is not
// given to another file while the caller still compares with `info`.
bool ReadWholeFile(const std::string& path, std::string& out, struct stat* info, int& error,
                   Fd* open = nullptr);

// Where the first section of a name lies in a file's text, so that many keys
// of one section are answered without looking for the section again.
struct SectionRange {
  std::size_t begin = 0;  // first line after the header
  std::size_t end = 0;    // start of the next header, or the end of the text
};

// A number read keeps a character that the buffer cuts in half, so that it is
// no number, as the platform's code page sees it; a text drops it, so that
// what is shown still decodes.
enum class ReadAs { Text, Number };

// One INI file, read from disk once when constructed, answering any number of
// queries with the private-profile reading rules: section and key names match
// without regard to letter case, blanks around names and values are dropped,
// one matching pair of enclosing double or single quotes is dropped, and a
// missing file, section or key gives the caller's default while a key that is
// present with an empty value gives the empty text. A file that starts with a
// UTF-16 byte order mark is read as UTF-8 text.
class ProfileFile {
 public:
  using SectionRange = brv::SectionRange;

  ProfileFile() = default;  // no file
  explicit ProfileFile(const std::string& path);
  // A file whose content is `bytes`, as if read from disk.
  static ProfileFile FromBytes(std::string_view bytes);
  // Only the first section of this name, read in pieces of at most
  // `pieceSize` bytes up to its end: what any query about that section gives,
  // at the memory and time of the section, not of the file. A file that fits
  // in one piece is kept whole.
  static constexpr std::size_t kPieceSize = 64 * 1024;
  static ProfileFile FirstSection(const std::string& path, std::string_view section,
                                  std::size_t pieceSize = kPieceSize);

  bool exists() const { return exists_; }
  // Why the file was not read (errno: ENOENT, EACCES, EISDIR, EFBIG ...), or 0.
  int readError() const { return error_; }
  // The file's text as the queries see it.
  std::string_view text() const { return text_; }
  // The text had a byte order mark: the platform reads it as Unicode and its
  // buffers count UTF-16 units, not bytes.
  bool unicode() const { return unicode_; }

  // The value as the profile functions return it into a buffer of
  // `bufferSize` characters (so at most bufferSize - 1 of them), or `def`.
  std::string getString(std::string_view section, std::string_view key, std::string_view def,
                        std::size_t bufferSize = kProfileBufferSize, ReadAs as = ReadAs::Text) const;

  std::optional<SectionRange> findSection(std::string_view section) const;
  // Finds every section once, so that findSection then takes constant time:
  // for callers that read many sections of one large file.
  void indexSections();
  std::string getString(const std::optional<SectionRange>& section, std::string_view key,
                        std::string_view def, std::size_t bufferSize = kProfileBufferSize,
                        ReadAs as = ReadAs::Text) const;

  // Many keys of one section with one pass over it: answer i is what
  // getString(section, queries[i].key, queries[i].def, bufferSize,
  // queries[i].as) gives, without a copy: it views this file's bytes or the
  // default, and lives as long as both.
  struct Query {
    std::string_view key;
    std::string_view def;
    ReadAs as = ReadAs::Text;
  };
  std::vector<std::string_view> getValues(const std::optional<SectionRange>& section,
                                          std::span<const Query> queries,
                                          std::size_t bufferSize = kProfileBufferSize) const;

 private:
  void adopt(std::string_view bytes);
  void adopt(std::string&& bytes);  // kept as it is unless it is UTF-16

  bool exists_ = false;
  int error_ = 0;
  bool unicode_ = false;
  bool indexed_ = false;
  std::string text_;
  std::unordered_map<std::string, SectionRange> index_;  // upper-cased name -> first section
};

// One read of one value, opening the file for it. On Windows these two are
// the system's own profile functions (profile_win.cpp), and the file name
// is handed on as it is: a bare name is the Windows folder's file.
std::string GetPrivateProfileString(std::string_view section, std::string_view key, std::string_view def,
                                    std::size_t bufferSize, const std::string& path,
                                    ReadAs as = ReadAs::Text);

// The bytes of a profile file (`old`, empty for a new one) with key = value
// set, as the writer stores them: the file, section and key made as needed,
// every other byte kept, a UTF-16 file kept UTF-16.
std::string ProfileWithValue(std::string_view old, std::string_view section, std::string_view key,
                             std::string_view value);

// Whether a write of these takes place: no line break in any of them, and a
// key that reads back as itself and starts no header or comment.
bool WritableProfileEntry(std::string_view section, std::string_view key, std::string_view value);

// One value read from the file as a stream, in memory that does not grow
// with the file: what GetPrivateProfileString gives, and why the file could
// not be read (errno: ENOENT, EISDIR, EACCES, EIO ...) or 0.
struct ProfileValue {
  std::string text;
  int error = 0;
};
ProfileValue ReadProfileValue(std::string_view section, std::string_view key, std::string_view def,
                              std::size_t bufferSize, const std::string& path, ReadAs as = ReadAs::Text);

// Creates the file, the section and the key as needed, or replaces the value of
// the existing key, leaving every other byte of the file as it was. The file is
// replaced atomically (temporary file in the same folder, flushed, renamed), so
// a crash or a full disk never leaves it half written; in a folder that takes
// no new file, a file that may be written is rewritten in place instead. A
// symbolic link stays a link and its target is replaced; in a folder that
// others may write, a link owned by neither us nor root is refused; a file
// we may not write is left alone. Nothing is written without the lock above:
// this try does not wait for it and says why it could not be had (POSIX).
enum class WriteStatus { Written, Failed, LockBusy, LockUnusable };
struct WriteResult {
  WriteStatus status = WriteStatus::Failed;
  std::string why;  // for the lock: as LockAttempt::why
};
WriteResult TryWritePrivateProfileString(std::string_view section, std::string_view key,
                                         std::string_view value, const std::string& path);

// The same, waiting up to a second for the lock. Returns false when the file
// was not written.
bool WritePrivateProfileString(std::string_view section, std::string_view key, std::string_view value,
                               const std::string& path);

}  // namespace brv
