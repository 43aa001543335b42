#include "pagefile.h"

#include <array>
#include <cstddef>
#include <string_view>
#include <vector>

#include "number.h"
#include "profile.h"
#include "profileline.h"
#include "text.h"

namespace brv {

namespace {

// "X," in front of a text of at least three characters: removes the two
// characters and returns the letter in upper case. Returns 0 and leaves the
// text alone when there is no such prefix (a NUL letter, or one beyond
// ASCII, also gives 0, which picks the default just as it should).
// Characters, not bytes, so that "é,Hi" is the same prefix in UTF-8 as in
// Windows-1252; the comma is one byte in both.
char TakeLetterPrefix(std::string_view& text) {
  const std::size_t first = FirstCharacterSize(text);
  if (first == 0 || text.size() < first + 2 || text[first] != ',') return 0;
  const char letter = first == 1 ? AsciiUpper(text[0]) : '\0';
  text.remove_prefix(first + 1);
  return letter;
}

std::string_view TrimmedControls(std::string_view text) {
  auto isControl = [](char c) { return static_cast<unsigned char>(c) <= 32; };
  while (!text.empty() && isControl(text.front())) text.remove_prefix(1);
  while (!text.empty() && isControl(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

std::string PageSectionName(std::int32_t n) {
  // Appended rather than "P" + to_string(n): GCC 12 at -O3 warns falsely
  // (-Wrestrict) about the operator+ on a temporary.
  std::string name = "P";
  name.append(std::to_string(n));
  return name;
}

std::string TrimControls(std::string_view text) { return std::string(TrimmedControls(text)); }

LineEntry ParseLineValue(std::string_view text) {
  LineEntry entry;
  if (FirstCharacterSize(text) == text.size()) {  // fewer than two characters
    entry.Text = std::string(text);
    return entry;
  }
  if (text.front() == '@') {
    text.remove_prefix(1);
    const std::size_t comma = text.find(',');
    if (comma != std::string_view::npos) {
      entry.Link = NumberOrDefault(text.substr(0, comma), 0);
      text.remove_prefix(comma + 1);
    }
  }
  switch (TakeLetterPrefix(text)) {
    case 'C':
      entry.Alignment = LineAlignment::Center;
      break;
    case 'R':
      entry.Alignment = LineAlignment::Right;
      break;
    default:
      entry.Alignment = LineAlignment::Left;
      break;
  }
  entry.Text = text == "_" ? std::string(" ") : std::string(text);
  return entry;
}

PictureEntry ParsePictureValue(std::string_view text) {
  PictureEntry entry;
  switch (TakeLetterPrefix(text)) {
    case 'L':
      entry.Placement = PicturePlacement::Left;
      break;
    case 'R':
      entry.Placement = PicturePlacement::Right;
      break;
    default:
      entry.Placement = PicturePlacement::Center;
      break;
  }
  entry.Path = std::string(text);
  return entry;
}

namespace {

// The 23 keys of page n in the order a page is read, with their defaults.
// The defaults of Next and Back are kept in `defaults`.
std::array<ProfileFile::Query, kPageKeys.size()> PageQueries(std::int32_t n, std::array<std::string, 2>& defaults) {
  // In 64 bits so that the neighbours of the extreme pages do not overflow;
  // their text then is no 32-bit number and reads as 0, as it would from a key.
  defaults = {std::to_string(static_cast<std::int64_t>(n) + 1), std::to_string(static_cast<std::int64_t>(n) - 1)};
  std::array<ProfileFile::Query, kPageKeys.size()> queries{};
  for (std::size_t k = 0; k < kPageKeys.size(); ++k) queries[k] = {kPageKeys[k], ""};
  queries[1] = {kPageKeys[1], defaults[0], ReadAs::Number};
  queries[2] = {kPageKeys[2], defaults[1], ReadAs::Number};
  return queries;
}

template <typename Values>
PageEntry PageFromValues(const Values& values) {
  PageEntry page;
  page.Title = std::string(TrimmedControls(values[0]));
  page.NextPage = NumberOrDefault(values[1], 0);
  page.BackPage = NumberOrDefault(values[2], 0);
  for (std::size_t i = 0; i < kPageItems; ++i) {
    page.Lines[i] = ParseLineValue(TrimmedControls(values[3 + 2 * i]));
    page.Pictures[i] = ParsePictureValue(TrimmedControls(values[4 + 2 * i]));
  }
  return page;
}

}  // namespace

PageEntry ReadPage(const std::string& pageFileName, std::int32_t n) {
#ifdef _WIN32
  // Value by value through the system's profile functions, as the
  // platform's programs read such files.
  std::array<std::string, 2> defaults;
  const std::string section = PageSectionName(n);
  std::array<std::string, kPageKeys.size()> values;
  const auto queries = PageQueries(n, defaults);
  for (std::size_t k = 0; k < queries.size(); ++k) {
    values[k] = GetPrivateProfileString(section, queries[k].key, queries[k].def, kProfileBufferSize, pageFileName,
                                        queries[k].as);
  }
  return PageFromValues(values);
#else
  return ReadPage(ProfileFile::FirstSection(pageFileName, PageSectionName(n)), n);
#endif
}

PageEntry ReadPage(const ProfileFile& file, std::int32_t n) {
  return ReadPage(file, file.findSection(PageSectionName(n)), n);
}

PageEntry ReadPage(const ProfileFile& file, const std::optional<SectionRange>& section, std::int32_t n) {
  std::array<std::string, 2> defaults;
  // One pass over the section for all 23 keys, in the order a page is read.
  return PageFromValues(file.getValues(section, PageQueries(n, defaults)));
}

std::string PicturePathOnDisk(std::string_view path) {
  std::string out(path);
  for (char& c : out) {
    if (c == '\\') c = '/';
  }
  return out;
}

}  // namespace brv
