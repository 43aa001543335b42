#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace brvcli {

// The page file as the profile reader sees it, with line numbers, for
// diagnostics. The values themselves are still read through the profile
// reader; this only says where things are.
struct ScannedKey {
  std::string name;    // blanks around it dropped
  std::string value;   // blanks and one pair of enclosing quotes dropped, not cut
  int line = 0;        // 1-based
  std::size_t length = 0;  // of the whole line, in bytes
};

struct ScannedSection {
  std::string name;  // between "[" and the last "]", as written
  int line = 0;
  std::vector<ScannedKey> keys;
};

struct ScannedFile {
  std::vector<ScannedKey> outside;   // key lines before the first header: never read
  std::vector<int> strayBrackets;    // "[" lines without "]": neither header nor key
  std::vector<ScannedSection> sections;
};

// Same line rules as the profile reader: LF, CRLF or a lone CR end a line, a
// UTF-8 byte order mark at the start is skipped, ";" starts a comment, a key
// splits at its first "=", a line without "=" is a key with an empty value.
ScannedFile ScanProfileText(std::string_view bytes);

// False when the file cannot be read.
bool ScanProfileFile(const std::string& path, ScannedFile& out);

// Names match without regard to ASCII letter case.
bool SameName(std::string_view a, std::string_view b);

}  // namespace brvcli
