// Finding the file a page file's picture name means, and opening it: files of
// every kind, names in either encoding and any letter case, headers that
// claim more than the file holds.
#include "picturefile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "tempfolder.h"

namespace brv {
namespace {

namespace fs = std::filesystem;
using brvtest::TempFolder;
using brvtest::WriteFile;

void Put16(std::string& s, std::uint32_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>((v >> 8) & 0xFF);
}
void Put32(std::string& s, std::uint32_t v) {
  Put16(s, v & 0xFFFF);
  Put16(s, v >> 16);
}

// A 24-bit bitmap whose pixel data holds `rows` of the rows its header gives.
std::string Bitmap(std::int32_t w, std::int32_t h, std::uint32_t headerSize, std::int64_t rows) {
  const std::uint32_t start = 14 + headerSize;
  const std::uint32_t row = (static_cast<std::uint32_t>(w) * 3 + 3) / 4 * 4;
  std::string s = "BM";
  Put32(s, 0);
  Put32(s, 0);
  Put32(s, start);
  Put32(s, headerSize);
  Put32(s, static_cast<std::uint32_t>(w));
  Put32(s, static_cast<std::uint32_t>(h));
  Put16(s, 1);
  Put16(s, 24);
  s += std::string(headerSize - 16, '\0');
  return s + std::string(static_cast<std::size_t>(row * rows), '\x33');
}

// On Windows the system itself matches names without regard to letter case
// and in its code page: a name is found as it is written.
#ifndef _WIN32
TEST(FindPicture, NamesInAnyEncodingAndLetterCase) {
  TempFolder dir;
  const std::string d = dir.path() + "/";
  fs::create_directories(d + "art/Deep");
  for (const char* name : {"art/logo.bmp", "art/Deep/x.bmp", "caf\xc3\xa9.bmp", "Same.bmp", "same.bmp",
                           "SAME.BMP", "\xc5\xa1koda.bmp", "na\xefve.bmp", "plain"}) {
    WriteFile(d + name, "");
  }
  fs::create_directory(d + "Folder.bmp");
  fs::create_directory(d + "twice");
  WriteFile(d + "twice/x.bmp", "");
  WriteFile(d + "TWICE", "");  // a file named like the folder the path goes through

  const struct {
    std::string written;
    std::optional<std::string> found;  // relative to the folder
    bool otherCase;
  } cases[] = {
      {"art\\logo.bmp", "art/logo.bmp", false},
      {"ART\\LOGO.BMP", "art/logo.bmp", true},
      {"art\\deep\\X.BMP", "art/Deep/x.bmp", true},
      {"caf\xe9.bmp", "caf\xc3\xa9.bmp", false},  // Windows-1252 page file, UTF-8 name on disk
      {"CAF\xc9.BMP", "caf\xc3\xa9.bmp", true},
      {"caf\xc3\xa9.bmp", "caf\xc3\xa9.bmp", false},
      {"na\xefve.bmp", "na\xefve.bmp", false},     // a name on disk that is not UTF-8: its own bytes
      {"NA\xc3\x8fVE.BMP", "na\xefve.bmp", true},  // and found from UTF-8 in other letter case
      {"\x8akoda.bmp", "\xc5\xa1koda.bmp", true},  // Windows-1252 capital S caron
      {"same.bmp", "same.bmp", false},             // the exact name wins
      {"sAME.bmp", "SAME.BMP", true},              // otherwise the first in byte order
      {"folder.bmp", std::nullopt, false},         // a folder is no picture in any case
      {"TWICE\\x.bmp", "twice/x.bmp", true},
      {"ART\\logo.bmp\\x", std::nullopt, false},  // a file is no folder
      {"missing.bmp", std::nullopt, false},
      {"ART\\LOGO.BMP\\", std::nullopt, false},  // a folder of that name is meant
      {"ART\\.", std::nullopt, false},
      {"Art\\Deep\\..", std::nullopt, false},
      {"PLAIN", "plain", true},
      {"./Art/../ART/Logo.bmp", "./art/../art/logo.bmp", true},
  };
  for (const auto& c : cases) {
    const std::optional<FoundPicture> found = FindPicture(d + c.written);
    ASSERT_EQ(found.has_value(), c.found.has_value()) << c.written;
    if (!found) continue;
    EXPECT_EQ(found->Path, d + *c.found) << c.written;
    EXPECT_EQ(found->OtherCase, c.otherCase) << c.written;
    // Found and stamped by the same look at the file.
    ASSERT_TRUE(found->Stamp) << c.written;
    EXPECT_EQ(found->Stamp, StampOfPicture(found->Path)) << c.written;
  }
  EXPECT_FALSE(FindPicture(""));
}
#else
TEST(FindPicture, NamesInAnyEncodingAndLetterCase) {
  TempFolder dir;
  const std::string d = dir.path() + "/";
  fs::create_directories(d + "art/Deep");
  WriteFile(d + "art/logo.bmp", "");
  WriteFile(d + "art/Deep/x.bmp", "");
  WriteFile(d + "caf\xe9.bmp", "");  // a name in the system code page
  fs::create_directory(d + "Folder.bmp");
  const struct {
    std::string written;
    std::optional<std::string> found;  // relative to the folder
  } cases[] = {
      {"art\\logo.bmp", "art/logo.bmp"},
      {"ART\\LOGO.BMP", "ART/LOGO.BMP"},
      {"art\\deep\\X.BMP", "art/deep/X.BMP"},
      {"CAF\xc9.BMP", "CAF\xc9.BMP"},
      {"folder.bmp", std::nullopt},
      {"ART\\logo.bmp\\x", std::nullopt},
      {"missing.bmp", std::nullopt},
      {"ART\\LOGO.BMP\\", std::nullopt},
      {"ART\\.", std::nullopt},
      {"Art\\Deep\\..", std::nullopt},
  };
  for (const auto& c : cases) {
    const std::optional<FoundPicture> found = FindPicture(d + c.written);
    ASSERT_EQ(found.has_value(), c.found.has_value()) << c.written;
    if (!found) continue;
    EXPECT_EQ(found->Path, d + *c.found) << c.written;
    EXPECT_FALSE(found->OtherCase) << c.written;
    ASSERT_TRUE(found->Stamp) << c.written;
    EXPECT_EQ(found->Stamp, StampOfPicture(found->Path)) << c.written;
  }
  EXPECT_FALSE(FindPicture(""));
}
#endif

TEST(FindPicture, RelativeNamesFromTheCurrentFolder) {
  TempFolder dir;
  fs::create_directory(dir.file("Art"));
  WriteFile(dir.file("Art/Logo.bmp"), "");
  const fs::path before = fs::current_path();
  fs::current_path(dir.path());
  const std::optional<FoundPicture> found = FindPicture("art\\LOGO.bmp");
  fs::current_path(before);
  ASSERT_TRUE(found);
#ifdef _WIN32
  EXPECT_EQ(found->Path, "art/LOGO.bmp");  // the system matched the letter case
#else
  EXPECT_EQ(found->Path, "Art/Logo.bmp");
#endif
}

TEST(SameNameIgnoringCase, LettersOfTheWesternGreekAndCyrillicPages) {
  const struct {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"LOGO.BMP", "logo.bmp", true},
      {"\xc3\x89T\xc3\x89", "\xc3\xa9t\xc3\xa9", true},                // ÉTÉ
      {"\xc5\x92UVRE", "\xc5\x93uvre", true},                          // Œ œ
      {"\xc5\xb8", "\xc3\xbf", true},                                  // Ÿ ÿ
      {"\xce\xa3\xce\x9f\xce\xa6", "\xcf\x83\xce\xbf\xcf\x86", true},  // ΣΟΦ
      {"\xd0\x81\xd0\x96", "\xd1\x91\xd0\xb6", true},                  // ЁЖ
      {"\xc3\x97", "\xc3\xb7", false},                                 // × is not ÷
      {"a.bmp", "a.bmp ", false},
      {"\xc9t\xe9", "\xc3\xa9t\xc3\xa9", true},  // Windows-1252 against UTF-8
  };
  for (const auto& c : cases) EXPECT_EQ(SameNameIgnoringCase(c.a, c.b), c.same) << c.a << " / " << c.b;
}

// What is not a plain file is an empty picture, found at once; a folder
// cannot be opened. Windows has no FIFOs and no such devices.
TEST(PictureFile, FifosAndDevicesAreEmptyFolderCannotBeOpened) {
  TempFolder dir;
#ifndef _WIN32
  const std::string fifo = dir.file("pipe.bmp");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {fifo, std::string("/dev/zero"), std::string("/dev/null")}) {
    const std::optional<FoundPicture> found = FindPicture(path);
    ASSERT_TRUE(found) << path;
    EXPECT_FALSE(found->Stamp) << path;  // read afresh at every show
    const PictureFile file(path);
    EXPECT_TRUE(file.empty()) << path;
    const PictureSize size = ReadBitmapSize(path);
    EXPECT_EQ(size.Width, 0) << path;
    EXPECT_EQ(size.Height, 0) << path;
  }
#endif
  try {
    const PictureFile folder(dir.path());
    ADD_FAILURE() << "a folder opened";
  } catch (const PictureError& e) {
    EXPECT_EQ(std::string(e.what()), "The picture file \"" + dir.path() + "\" cannot be opened");
  }
}

TEST(PictureFile, PixelDataMustHoldEveryRowTheHeaderGives) {
  TempFolder dir;
  const struct {
    const char* name;
    std::string bytes;
    int width, height;  // 0: not a valid bitmap
  } cases[] = {
      {"all rows", Bitmap(5, 6, 40, 6), 5, 6},
      {"rows stored top-down", Bitmap(5, -6, 40, 6), 5, 6},
      {"one row missing", Bitmap(5, 6, 40, 5), 0, 0},
      {"last byte missing", Bitmap(5, 6, 40, 6).substr(0, 14 + 40 + 16 * 6 - 1), 0, 0},
      {"header only, 4000 x 4000", Bitmap(4000, 4000, 40, 0), 0, 0},
      {"52-byte header", Bitmap(5, 6, 52, 6), 5, 6},
      {"56-byte header", Bitmap(5, 6, 56, 6), 5, 6},
      {"56-byte header, one row missing", Bitmap(5, 6, 56, 5), 0, 0},
      {"108-byte header", Bitmap(5, 6, 108, 6), 5, 6},
      {"48-byte header", Bitmap(5, 6, 48, 6), 0, 0},
  };
  for (const auto& c : cases) {
    const std::string path = dir.file("pic.bmp");
    WriteFile(path, c.bytes);
    try {
      const PictureSize size = ReadBitmapSize(path);
      EXPECT_EQ(size.Width, c.width) << c.name;
      EXPECT_EQ(size.Height, c.height) << c.name;
    } catch (const PictureError& e) {
      EXPECT_EQ(c.width, 0) << c.name << ": " << e.what();
      EXPECT_EQ(std::string(e.what()), "The picture file \"" + path + "\" is not a valid bitmap") << c.name;
    }
  }
}

TEST(PictureFile, TooLargeIsSaidWithItsSize) {
  TempFolder dir;
  const std::string path = dir.file("big.bmp");
  // 4096 x 4096 take 64 MB exactly, one column more is too much. The rows
  // are a hole in the file: they take no disk.
  const struct {
    int width;
    bool fits;
  } cases[] = {{4096, true}, {4097, false}};
  for (const auto& c : cases) {
    WriteFile(path, Bitmap(c.width, 4096, 40, 0));
    const std::uint32_t row = (static_cast<std::uint32_t>(c.width) * 3 + 3) / 4 * 4;
    fs::resize_file(path, 54 + std::uintmax_t{row} * 4096);
    try {
      const PictureSize size = ReadBitmapSize(path);
      EXPECT_TRUE(c.fits) << c.width;
      EXPECT_EQ(size.Width, c.width);
    } catch (const PictureError& e) {
      EXPECT_FALSE(c.fits) << e.what();
      EXPECT_EQ(std::string(e.what()),
                "The picture file \"" + path +
                    "\" is too large: 4097 x 4096 pixels take 64.1 MB, and a picture may "
                    "take at most 64 MB");
    }
  }
}

}  // namespace
}  // namespace brv
