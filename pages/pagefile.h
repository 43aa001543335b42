#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brv {

class ProfileFile;
struct SectionRange;

inline constexpr int kPageItems = 10;  // lines L1..L10 and pictures B1..B10

// The keys of a page section, in the order a page reads them.
inline constexpr std::array<std::string_view, 3 + 2 * kPageItems> kPageKeys = {
    "Title", "Next", "Back", "L1", "B1", "L2", "B2", "L3", "B3", "L4",  "B4", "L5",
    "B5",    "L6",   "B6",   "L7", "B7", "L8", "B8", "L9", "B9", "L10", "B10"};
// The key of line i and of picture i, 1..kPageItems.
inline std::string LineKey(int i) { return std::string(kPageKeys[static_cast<std::size_t>(1 + 2 * i)]); }
inline std::string PictureKey(int i) { return std::string(kPageKeys[static_cast<std::size_t>(2 + 2 * i)]); }

enum class LineAlignment { Center = 0, Left = 1, Right = 2 };
enum class PicturePlacement { Center = 0, Left = 1, Right = 2 };

// Texts are the bytes the page file holds; DecodeText (text.h) makes them
// displayable.
struct LineEntry {
  std::string Text;
  std::int32_t Link = 0;
  LineAlignment Alignment = LineAlignment::Left;
  bool operator==(const LineEntry&) const = default;
};

struct PictureEntry {
  std::string Path;
  PicturePlacement Placement = PicturePlacement::Center;
  bool operator==(const PictureEntry&) const = default;
};

struct PageEntry {
  std::string Title;
  std::int32_t NextPage = 0;
  std::int32_t BackPage = 0;
  std::array<LineEntry, kPageItems> Lines;        // Lines[0] is L1
  std::array<PictureEntry, kPageItems> Pictures;  // Pictures[0] is B1
  bool operator==(const PageEntry&) const = default;
};

// "P" followed by n in decimal: P1, P0, P-3.
std::string PageSectionName(std::int32_t n);

// Removes every character with a code from 0 to 32 from both ends.
std::string TrimControls(std::string_view text);

LineEntry ParseLineValue(std::string_view text);
PictureEntry ParsePictureValue(std::string_view text);

// Reads page n with one read of the page file (on Windows value by value
// through the system's profile functions). Never fails: a missing file,
// section or key gives the defaults.
PageEntry ReadPage(const std::string& pageFileName, std::int32_t n);
// The same from a page file already read.
PageEntry ReadPage(const ProfileFile& pageFile, std::int32_t n);
// The same from page n's section, already found in it (none: a missing one).
PageEntry ReadPage(const ProfileFile& pageFile, const std::optional<SectionRange>& section, std::int32_t n);

// A picture path as written in a page file, made usable here: a backslash is a
// folder separator, as it was where page files are written.
std::string PicturePathOnDisk(std::string_view path);

}  // namespace brv
