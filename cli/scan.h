#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "profile.h"
#include "profileline.h"

namespace brvcli {

using brv::SameName;

// The page file as the profile reader sees it, with line numbers, for
// diagnostics. The values themselves are still read through the profile
// reader; this only says where things are.
struct ScannedKey {
  std::string name;        // blanks around it dropped
  std::string value;       // blanks and one pair of enclosing quotes dropped, not cut
  int line = 0;            // 1-based
  std::size_t length = 0;  // of the whole line, in bytes
  int column = 0;          // of the name's first character, 1-based
  int valueColumn = 0;     // of the value's first character
};

struct ScannedSection {
  std::string name;  // as the reader takes it from the header
  int line = 0;
  int column = 0;  // of the "["
  std::vector<ScannedKey> keys;
  brv::ProfileFile::SectionRange range;  // where the reader finds its keys
};

struct ScannedFile {
  std::vector<ScannedKey> outside;                 // key lines before the first header: never read
  std::vector<std::pair<int, int>> strayBrackets;  // "[" lines without "]", by line and column
  std::vector<ScannedSection> sections;
};

// Every line of the file, by the reader's own line rules.
ScannedFile ScanProfile(const brv::ProfileFile& file);

// Columns count characters, as page file text is decoded for display.
int CharacterCount(std::string_view bytes);

// The column of the value's byte `at` (as `value` holds it).
int ValueColumn(const ScannedKey& key, std::size_t at);

}  // namespace brvcli
