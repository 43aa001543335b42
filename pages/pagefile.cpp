#include "pagefile.h"

#include <cstddef>

#include "number.h"
#include "profile.h"

namespace brv {

namespace {

char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// "X," in front of a text of at least three characters: removes the two
// characters and returns the letter in upper case. Returns 0 and leaves the
// text alone when there is no such prefix (a NUL letter also gives 0, which
// picks the default just as it should).
char TakeLetterPrefix(std::string_view& text) {
  if (text.size() < 3 || text[1] != ',') return 0;
  const char letter = AsciiUpper(text[0]);
  text.remove_prefix(2);
  return letter;
}

}  // namespace

std::string PageSectionName(std::int32_t n) {
  // Appended rather than "P" + to_string(n): GCC 12 at -O3 warns falsely
  // (-Wrestrict) about the operator+ on a temporary.
  std::string name = "P";
  name.append(std::to_string(n));
  return name;
}

std::string TrimControls(std::string_view text) {
  auto isControl = [](char c) { return static_cast<unsigned char>(c) <= 32; };
  while (!text.empty() && isControl(text.front())) text.remove_prefix(1);
  while (!text.empty() && isControl(text.back())) text.remove_suffix(1);
  return std::string(text);
}

LineEntry ParseLineValue(std::string_view text) {
  LineEntry entry;
  if (text.size() < 2) {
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

PageEntry ReadPage(const std::string& pageFileName, std::int32_t n) {
  const ProfileFile file(pageFileName);
  const auto section = file.findSection(PageSectionName(n));
  // In 64 bits so that the neighbours of the extreme pages do not overflow;
  // their text then is no 32-bit number and reads as 0, as it would from a key.
  const std::string nextDefault = std::to_string(static_cast<std::int64_t>(n) + 1);
  const std::string backDefault = std::to_string(static_cast<std::int64_t>(n) - 1);

  PageEntry page;
  page.Title = TrimControls(file.getString(section, "Title", ""));
  page.NextPage = NumberOrDefault(file.getString(section, "Next", nextDefault), 0);
  page.BackPage = NumberOrDefault(file.getString(section, "Back", backDefault), 0);
  for (int i = 1; i <= kPageItems; ++i) {
    const auto index = static_cast<std::size_t>(i - 1);
    const std::string number = std::to_string(i);
    page.Lines[index] = ParseLineValue(TrimControls(file.getString(section, "L" + number, "")));
    page.Pictures[index] = ParsePictureValue(TrimControls(file.getString(section, "B" + number, "")));
  }
  return page;
}

std::string PicturePathOnDisk(std::string_view path) {
  std::string out(path);
  for (char& c : out) {
    if (c == '\\') c = '/';
  }
  return out;
}

}  // namespace brv
