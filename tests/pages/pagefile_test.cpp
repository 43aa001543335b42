/*
 * Writes ini files into a temporary folder and compares what brv::ReadPage builds from section
 * P<n> with a page put together by hand. The cases go from defaults for absent data, through
 * single keys and a full page, to long values, large files and encodings. Each test has its own
 * folder, so they share no state; within a test the file must be written before the page is read.
 */
#include "pagefile.h"

#include <gtest/gtest.h>

#include <string>

#include "tempfolder.h"
#include "text.h"

namespace {

using brv::LineAlignment;
using brv::PicturePlacement;
using brvtest::TempFolder;
using brvtest::WriteFile;

// Only the neighbours are set, the other fields keep the defaults of PageEntry. Compared with ==,
// it therefore also shows that a page has no title, lines or pictures.
brv::PageEntry EmptyPage(std::int32_t next, std::int32_t back) {
  brv::PageEntry page;
  page.NextPage = next;
  page.BackPage = back;
  return page;
}

TEST(ReadPage, MissingSectionOrFileGivesDefaults) {
  TempFolder dir;
  const std::string path = dir.file("BRVIntro.ini");
  WriteFile(path, "[P1]\nTitle=One\n");
  const std::pair<std::int32_t, brv::PageEntry> cases[] = {
      {2, EmptyPage(3, 1)},
      {0, EmptyPage(1, -1)},
      {-3, EmptyPage(-2, -4)},
      {1234567, EmptyPage(1234568, 1234566)},  // a name beyond seven characters
      // The neighbours of the extreme pages are no 32-bit numbers: 0.
      {2147483647, EmptyPage(0, 2147483646)},
      {INT32_MIN, EmptyPage(INT32_MIN + 1, 0)},
  };
  // A file without the section and a file that does not exist must give the same page: n + 1 and n
  // - 1 as neighbours, nothing else.
  for (const auto& [n, expected] : cases) {
    EXPECT_EQ(brv::ReadPage(path, n), expected) << "page " << n;
    EXPECT_EQ(brv::ReadPage(dir.file("missing.ini"), n), expected) << "page " << n;
  }
  EXPECT_EQ(brv::ReadPage("", 1), EmptyPage(2, 0));
  // Section P1 exists here but has no Back key, so the default 1 - 1 applies as well.
  EXPECT_EQ(brv::ReadPage(path, 1).BackPage, 0);
}

// The lines go under [P5], so a side without a key is expected to be 6 (next) or 4 (back).
struct TargetCase {
  std::string lines;  // the keys of section P5
  std::int32_t next;
  std::int32_t back;
};

// Three outcomes are kept apart: an absent key gives the neighbouring page, a key holding a number
// gives that number, and a key holding anything else gives 0. So "Next=word" leads to 0, not to 6.
TEST(ReadPage, NextAndBack) {
  const TargetCase cases[] = {
      {"", 6, 4},
      {"Next=0\n", 0, 4},
      {"Next=word\n", 0, 4},
      {"Next=\n", 0, 4},  // present but empty: not the default
      {"Next=+4\n", 4, 4},
      {"Next=$10\n", 16, 4},
      {"Next=4 x\n", 0, 4},
      {"Next=2147483648\n", 0, 4},
      {"Back=-1\n", 6, -1},
      {"Next=  7  \n", 7, 4},  // the reader drops the blanks
      {"Next=\"7\"\n", 7, 4},
      {"Next=\" 7\"\n", 7, 4},   // a leading blank is fine for the number rule
      {"Next=\"7 \"\n", 0, 4},   // a trailing one is not, and no trimming helps
      {"Next=\"\t7\"\n", 0, 4},  // the number rule skips code 32 only
      {"next=9\nBACK=8\n", 9, 8},
  };
  for (const auto& c : cases) {
    TempFolder dir;
    const std::string path = dir.file("p.ini");
    WriteFile(path, "[P5]\n" + c.lines);
    const brv::PageEntry page = brv::ReadPage(path, 5);
    EXPECT_EQ(page.NextPage, c.next) << c.lines;
    EXPECT_EQ(page.BackPage, c.back) << c.lines;
  }
}

TEST(ReadPage, WholePage) {
  TempFolder dir;
  const std::string path = dir.file("BRVIntro.ini");
  // Section and key names match in any letter case, but the number must be spelled exactly: L01,
  // L0 and L11 are no line keys, while L10 is the last one. Key n fills slot n - 1. Quotes come
  // off before the prefixes are read, so L2='C,Hi' is a centred "Hi".
  std::string file =
      "[P1]\nTitle=Wrong page\n"
      "[p2]\n"
      "tItLe=   Welcome   \n"
      "L1=C,Hello\n"
      "L2='C,Hi'\n"
      "L3=@5,R,More\n"
      "L4=  _  \n"
      "L01=never\n"
      "L0=never\n"
      "L11=never\n"
      "L10=last\n"
      "B1=L,art\\logo.bmp\n"
      "B2=logo.bmp\n"
      "B3=logo.bmp\n"
      "B11=never.bmp\n"
      "B10=r,x.bmp\n"
      "Other=ignored\n"
      "[P3]\nL5=Wrong page\n";
  WriteFile(path, file);

  // No Next or Back key is given, so page 2 gets 3 and 1. Slots not set below must stay empty: L5
  // of section P3 leaking in would fill Lines[4] and fail the comparison.
  brv::PageEntry expected = EmptyPage(3, 1);
  expected.Title = "Welcome";
  expected.Lines[0] = {"Hello", 0, LineAlignment::Center};
  expected.Lines[1] = {"Hi", 0, LineAlignment::Center};
  expected.Lines[2] = {"More", 5, LineAlignment::Right};
  expected.Lines[3] = {"_", 0, LineAlignment::Left};
  expected.Lines[9] = {"last", 0, LineAlignment::Left};
  expected.Pictures[0] = {"art\\logo.bmp", PicturePlacement::Left};
  expected.Pictures[1] = {"logo.bmp", PicturePlacement::Center};
  expected.Pictures[2] = {"logo.bmp", PicturePlacement::Center};
  expected.Pictures[9] = {"x.bmp", PicturePlacement::Right};
  EXPECT_EQ(brv::ReadPage(path, 2), expected);
}

TEST(ReadPage, TrimsControlsButKeepsInnerText) {
  using namespace std::string_literals;
  TempFolder dir;
  const std::string path = dir.file("p.ini");
  // A tab and other controls at the ends are trimmed; quotes keep blanks
  // from the reader but trimming still removes them.
  WriteFile(path, "[P1]\nTitle=\"  \tA  B\t \"\nL1=\"\x01 x \x1f\"\nB1=\" L,a.bmp \"\n"s);
  const brv::PageEntry page = brv::ReadPage(path, 1);
  EXPECT_EQ(page.Title, "A  B");
  EXPECT_EQ(page.Lines[0].Text, "x");
  // Trimming has to come before the prefix is read. In " L,a.bmp " the second character is L, not
  // a comma, so without trimming first the L would stay in the path and the placement would be
  // Center.
  EXPECT_EQ(page.Pictures[0], (brv::PictureEntry{"a.bmp", PicturePlacement::Left}));
}

TEST(ReadPage, LongLineIsCutBeforeThePrefixesComeOff) {
  TempFolder dir;
  const std::string path = dir.file("p.ini");
  WriteFile(path, "[P1]\nL1=@2,C," + std::string(5000, 'x') + "\n");
  const brv::LineEntry line = brv::ReadPage(path, 1).Lines[0];
  EXPECT_EQ(line.Link, 2);
  EXPECT_EQ(line.Alignment, LineAlignment::Center);
  // The value in the file has 5005 characters and is cut to 4095. The five of "@2,C," count
  // towards that, which leaves 4090 for the text; cutting after the prefixes came off would leave
  // 4095.
  EXPECT_EQ(line.Text, std::string(4095 - 5, 'x'));
}

TEST(ReadPage, ReadsTheFileAfreshEachTime) {
  TempFolder dir;
  const std::string path = dir.file("p.ini");
  WriteFile(path, "[P1]\nTitle=First\n");
  EXPECT_EQ(brv::ReadPage(path, 1).Title, "First");
  // Same path, new content: a copy kept from the first read would still answer "First".
  WriteFile(path, "[P1]\nTitle=Second\n");
  EXPECT_EQ(brv::ReadPage(path, 1).Title, "Second");
}

TEST(ReadPage, LastPageOfALargeFile) {
  // Many sections before the one wanted, in CRLF, with a lookalike section
  // name that only differs in length.
  std::string file;
  for (int n = 1; n <= 20000; ++n) {
    file += "[P" + std::to_string(n) + "]\r\nTitle=Page " + std::to_string(n) + "\r\nL1=C,line\r\n\r\n";
  }
  // The name P20000 is the beginning of P200000, so names must be compared in full. The file ends
  // right after "Next=0" without a line break, and that last line must still count; if it were
  // lost, NextPage would be 20002.
  file += "[P200000]\r\nTitle=Not this\r\n[P20001]\r\nTitle=Last\r\nNext=0";
  TempFolder dir;
  const std::string path = dir.file("big.ini");
  WriteFile(path, file);
  const brv::PageEntry page = brv::ReadPage(path, 20001);
  EXPECT_EQ(page.Title, "Last");
  EXPECT_EQ(page.NextPage, 0);
  EXPECT_EQ(page.BackPage, 20000);
  EXPECT_EQ(brv::ReadPage(path, 20000).Title, "Page 20000");
}

// One page saved in four encodings reads as the same page once decoded:
// prefixes count characters, and UTF-16 files are text like any other.
TEST(ReadPage, SameInEveryEncoding) {
  // The blanks inside "[ P1 ]" do not stop the section from being found. In L1 the letter before
  // the comma takes two bytes in UTF-8 but is one character, so it comes off as an unknown
  // alignment letter and leaves "Hello".
  const std::string utf8 =
      "[ P1 ]\r\nTitle=Caf\xC3\xA9\r\nL1=\xC3\xA9,Hello\r\nL2=@2,R,\xC3\xBC\r\nB1=\xC3\xA9,pic.bmp\r\n";
  const std::string cp1252 =
      "[ P1 ]\r\nTitle=Caf\xE9\r\nL1=\xE9,Hello\r\nL2=@2,R,\xFC\r\nB1=\xE9,pic.bmp\r\n";
  const std::pair<const char*, std::string> files[] = {
      {"Windows-1252", cp1252},
      {"UTF-16 LE", "\xFF\xFE" + brv::ToUtf16(utf8, brv::Utf16Order::LittleEndian)},
      {"UTF-16 BE", "\xFE\xFF" + brv::ToUtf16(utf8, brv::Utf16Order::BigEndian)},
      {"UTF-8 with BOM", "\xEF\xBB\xBF" + utf8},
  };
  TempFolder dir;
  const std::string path = dir.file("p.ini");
  WriteFile(path, utf8);
  // The UTF-8 page is the yardstick for the other files, so its own values are checked first;
  // otherwise two equally wrong pages would pass as equal.
  const brv::PageEntry want = brv::ReadPage(path, 1);
  EXPECT_EQ(want.Title, "Caf\xC3\xA9");
  EXPECT_EQ(want.Lines[0].Text, "Hello");
  EXPECT_EQ(want.Lines[1].Text, "\xC3\xBC");
  EXPECT_EQ(want.Lines[1].Link, 2);
  EXPECT_EQ(want.Lines[1].Alignment, LineAlignment::Right);
  EXPECT_EQ(want.Pictures[0].Path, "pic.bmp");
  for (const auto& [what, bytes] : files) {
    WriteFile(path, bytes);
    const brv::PageEntry got = brv::ReadPage(path, 1);
    // ReadPage may hand back the bytes of a Windows-1252 file as they are, so the text is decoded
    // before it is compared.
    EXPECT_EQ(brv::DecodeText(got.Title), want.Title) << what;
    for (std::size_t i = 0; i < 2; ++i) {
      EXPECT_EQ(brv::DecodeText(got.Lines[i].Text), want.Lines[i].Text) << what << " L" << i + 1;
      EXPECT_EQ(got.Lines[i].Link, want.Lines[i].Link) << what << " L" << i + 1;
      EXPECT_EQ(got.Lines[i].Alignment, want.Lines[i].Alignment) << what << " L" << i + 1;
    }
    // Once the prefix is off, the path is plain ASCII and needs no decoding.
    EXPECT_EQ(got.Pictures[0], want.Pictures[0]) << what;
    EXPECT_EQ(got.NextPage, 2) << what;
  }
}

}  // namespace
