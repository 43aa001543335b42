/*
 * Checks a reader and a writer of INI files against tables of literal bytes. Reading cases put the
 * bytes in a temporary folder, ask for one value by several routes (the whole file, the bytes in
 * memory, one section alone, the free function) and expect the same answer from them. Writing
 * cases store a value, compare the bytes that result and read the value back. On Windows the free
 * functions are the system's own, so small helpers let listed reading differences through and
 * judge written bytes by ProfileWithValue. Tests share no files: each makes its own TempFolder.
 */
#include "profile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "pagefile.h"
#include "settings.h"
#include "tempfolder.h"
#include "text.h"

namespace {

using namespace std::string_literals;
using brvtest::ReadFile;
using brvtest::TempFolder;
using brvtest::WriteFile;

// One question put to one small file. The bytes are given as std::string because some rows hold a
// NUL, which a plain C string would end at; those rows need the s suffix on their literal.
struct ReadCase {
  const char* what;
  std::string file;
  std::string section;
  std::string key;
  std::string expected;  // "<def>" marks the caller's default
};

// On Windows one read of one value is the system's own profile function,
// which answers a few questions its own way. The intro never asks them: it
// asks for the sections "P<n>" and "Brivant" and for fixed key names.
const char* SystemsOwnAnswer(const std::string& what) {
#ifdef _WIN32
  // The first member has to be spelled exactly like the `what` of a row in a reading table, since
  // the lookup compares whole names. A row that is renamed there and not here goes back to the
  // strict comparison on Windows.
  static const std::pair<const char*, const char*> kOwn[] = {
      {"comment key name", "a line starting with ';' is a key of that name to it"},
      {"header name asked with its blanks", "it drops the blanks around the name asked for too"},
      {"empty header name", "a header of blanks is not found by the empty name"},
      {"[ without ] is no key", "it finds the key \"[Title\""},
      {"blank key name", "it finds \"=x\" by the empty key name"},
      {"a key is never found by its NUL", "it takes a name up to its NUL: \"T\\0\" is \"T\""},
      // Wine's functions on this machine take a file with a UTF-8 byte order
      // mark for Unicode and hand its values over in the system code page.
      {"a BOM: the buffer counts characters",
       "the value comes in the system code page: an accented e as the byte \\xE9"},
      {"13 characters after a BOM: an emoji is two of them",
       "the value comes in the system code page: an emoji as \"?\""},
  };
  for (const auto& [name, reason] : kOwn) {
    if (what == name) return reason;
  }
#else
  (void)what;
#endif
  // A null result means there is no known difference, so the caller demands the exact value.
  // Outside Windows this is the answer for every name.
  return nullptr;
}

// One read of one value gives `expected`, or, where the system answers its
// own way, anything else: a difference that went away must leave the list.
void ExpectSystemsAnswer(const std::string& got, const std::string& expected, const std::string& what) {
  // Callers may add a route such as " (its section alone)" to the row's name; it is cut off here
  // so that the bare name is looked up. Without " (" in the name, find gives npos and substr keeps
  // it whole. A row's own name must therefore not contain " (" if it is to be listed.
  if (const char* reason = SystemsOwnAnswer(what.substr(0, what.find(" (")))) {
    // A listed row has to differ. If the system starts giving the expected value, this fails and
    // shows that the entry can go.
    EXPECT_NE(got, expected) << what << " is no longer answered its own way";
    std::cout << "kept: " << what << ": " << reason << "\n";
    return;
  }
  EXPECT_EQ(got, expected) << what;
}

// Each row is read through every route the reader offers, so a rule that holds in one and not in
// another shows up with the route's name in the message. The default is a text that no file in the
// table contains, which keeps "not found" apart from "found and empty": "Title=" gives "", while
// "Title" without an equals sign gives "<def>".
TEST(ProfileRead, Table) {
  const std::string def = "<def>";
  const ReadCase cases[] = {
      {"plain", "[P1]\nTitle=Hi\n", "P1", "Title", "Hi"},
      {"section case", "[p3]\ntitle=Hi\n", "P3", "Title", "Hi"},
      {"key case", "[P2]\ntItLe=Hi\n", "P2", "Title", "Hi"},
      {"blanks around key and value", "[P1]\n  Title \t=   Welcome  \t\n", "P1", "Title", "Welcome"},
      {"inner blanks stay", "[P1]\nTitle=a  b\n", "P1", "Title", "a  b"},
      {"double quotes", "[P1]\nL1=\"C,Hi\"\n", "P1", "L1", "C,Hi"},
      {"single quotes", "[P1]\nL1='C,Hi'\n", "P1", "L1", "C,Hi"},
      {"blanks inside quotes stay", "[P1]\nL1=  \" x \"  \n", "P1", "L1", " x "},
      {"one pair only", "[P1]\nL1=\"\"x\"\"\n", "P1", "L1", "\"x\""},
      {"mixed quotes stay", "[P1]\nL1=\"x'\n", "P1", "L1", "\"x'"},
      {"lone quote stays", "[P1]\nL1=\"\n", "P1", "L1", "\""},
      {"empty quotes", "[P1]\nL1=\"\"\n", "P1", "L1", ""},
      {"quote only at start", "[P1]\nL1=\"x\n", "P1", "L1", "\"x"},
      {"empty value is not the default", "[P1]\nTitle=\n", "P1", "Title", ""},
      {"blank value is empty", "[P1]\nTitle=   \n", "P1", "Title", ""},
      {"no equals sign: the default", "[P1]\nTitle\n", "P1", "Title", def},
      {"missing key", "[P1]\nTitle=Hi\n", "P1", "Next", def},
      {"missing section", "[P1]\nTitle=Hi\n", "P2", "Title", def},
      {"empty file", "", "P1", "Title", def},
      {"split at the first equals", "[P1]\nL1=a=b\n", "P1", "L1", "a=b"},
      {"CRLF", "[P1]\r\nTitle=Hi\r\nNext=4\r\n", "P1", "Next", "4"},
      {"lone CR", "[P1]\rTitle=Hi\rNext=4\r", "P1", "Next", "4"},
      {"no final newline", "[P1]\nTitle=Hi", "P1", "Title", "Hi"},
      {"BOM", "\xEF\xBB\xBF[P1]\nTitle=Hi\n", "P1", "Title", "Hi"},
      {"BOM only at the start", "[P0]\n\xEF\xBB\xBF[P1]\nTitle=Hi\n", "P1", "Title", def},
      {"lines before any section", "Title=Hi\n[P1]\nNext=2\n", "P1", "Title", def},
      {"comment", "[P1]\n;Title=Hi\n", "P1", "Title", def},
      {"indented comment", "[P1]\n  ;Title=Hi\n", "P1", "Title", def},
      {"comment key name", "[P1]\n;Title=Hi\n", "P1", ";Title", def},
      {"indented header", "[P0]\n  [P1]\nTitle=Hi\n", "P1", "Title", "Hi"},
      {"blanks around the header name", "[ P1 ]\nTitle=Hi\n", "P1", "Title", "Hi"},
      {"tabs around the header name", "[\tP4\t]\nTitle=Hi\n", "P4", "Title", "Hi"},
      {"header name asked with its blanks", "[ P1 ]\nTitle=Hi\n", " P1 ", "Title", def},
      {"blank inside the header name stays", "[P 6]\nTitle=Hi\n", "P 6", "Title", "Hi"},
      {"blank inside the header name is no other name", "[P 6]\nTitle=Hi\n", "P6", "Title", def},
      {"blanks around a header found second", "[P1]\nA=1\n[  P2\t]\nTitle=Hi\n", "P2", "Title", "Hi"},
      {"empty header name", "[P1]\n[ ]\nTitle=Hi\n", "", "Title", "Hi"},
      {"header up to the last ]", "[P1]x]\nTitle=Hi\n", "P1]x", "Title", "Hi"},
      {"text after the header", "[P1] ; note\nTitle=Hi\n", "P1", "Title", "Hi"},
      {"[ without ] is no header", "[P1]\n[P2\nTitle=Hi\n", "P1", "Title", "Hi"},
      {"[ without ] is no key", "[P1]\n[Title=Hi\n", "P1", "[Title", def},
      {"first section wins", "[P1]\nTitle=One\n[P1]\nTitle=Two\nNext=7\n", "P1", "Title", "One"},
      {"second section never searched", "[P1]\nTitle=One\n[P1]\nNext=7\n", "P1", "Next", def},
      {"first key wins", "[P1]\nTitle=One\ntitle=Two\n", "P1", "Title", "One"},
      {"keys stop at the next header", "[P1]\n[P2]\nTitle=Hi\n", "P1", "Title", def},
      {"blank key name", "[P1]\n=x\n", "P1", "", def},
      {"NUL ends the value", "[P1]\nTitle=a\0b\n"s, "P1", "Title", "a"},
      {"NUL ends the key", "[P1]\nT\0z=x\n"s, "P1", "T", "x"},
      {"a key is never found by its NUL", "[P1]\nT\0=x\n"s, "P1", "T\0"s, def},
      {"blanks before the NUL stay", "[P1]\nNext=5 \0\n"s, "P1", "Next", "5 "},
      {"NUL does not end the file", "[P1]\0\nTitle=x\n[P2]\nTitle=y\n"s, "P2", "Title", "y"},
      {"binary bytes", "\xFF\xFF[\x80]\n\x01=\x02\n[P1]\nTitle=\xE9t\xE9\n", "P1", "Title", "\xE9t\xE9"},
      {"letters beyond ASCII match exactly", "[P\xC9]\nTitle=x\n", "P\xE9", "Title", def},
      {"tab around the key", "[P1]\n\tTitle\t=\tHi\t\n", "P1", "Title", "Hi"},
      {"[ inside a value is no header", "[P1]\nTitle=a [P2] b\nNext=3\n", "P2", "Next", def},
      {"[ inside a value does not end the section", "[P1]\nTitle=a [P2] b\nNext=3\n", "P1", "Next", "3"},
      {"header after a value with [", "[P1]\nTitle=[x\n[P2]\nNext=3\n", "P2", "Next", "3"},
      {"[ line without ] keeps the section", "[P1]\nA=1\n  [y\nNext=3\n", "P1", "Next", "3"},
      {"header after a lone CR", "[P0]\rX=1\r \t[P1]\rNext=3", "P1", "Next", "3"},
      {"BOM, blanks, header", "\xEF\xBB\xBF  [P1]\nNext=3\n", "P1", "Next", "3"},
      {"[ at the end of the file", "[P1]\nNext=3\n[", "P1", "Next", "3"},
      {"] on the next line does not close", "[P1\n]\nNext=3\n", "P1", "Next", def},
  };
  for (const auto& c : cases) {
    TempFolder dir;
    const std::string path = dir.file("page.ini");
    WriteFile(path, c.file);
    const brv::ProfileFile file(path);
    EXPECT_TRUE(file.exists()) << c.what;
    EXPECT_EQ(file.getString(c.section, c.key, def), c.expected) << c.what;
    ExpectSystemsAnswer(brv::GetPrivateProfileString(c.section, c.key, def, brv::kProfileBufferSize, path),
                        c.expected, c.what);
    // The same bytes handed over directly, and with every section found first.
    brv::ProfileFile bytes = brv::ProfileFile::FromBytes(c.file);
    EXPECT_EQ(bytes.getString(c.section, c.key, def), c.expected) << c.what << " (from bytes)";
    // The same object is asked before and after the index is built, so the index may only change
    // how a section is found, never which one. With two [P1] headers, for example, it still has to
    // lead to the first.
    bytes.indexSections();
    EXPECT_EQ(bytes.getString(c.section, c.key, def), c.expected) << c.what << " (indexed)";
    // The object made here holds one section, yet it is asked by section name like a whole file,
    // so it has to keep enough of the header for that name to match again.
    EXPECT_EQ(brv::ProfileFile::FirstSection(path, c.section).getString(c.section, c.key, def), c.expected)
        << c.what << " (its section alone)";
    // Saved as UTF-16 with a byte order mark, the same text reads the same.
    if (!brv::IsValidUtf8(c.file) || !brv::IsValidUtf8(c.expected)) continue;
    // Only rows whose file and expected value are both valid UTF-8 get this far: a lone byte such
    // as \xE9 stands for no character that could be turned into UTF-16 and come back as the same
    // byte.
    for (const auto& [order, bom] : {std::pair{brv::Utf16Order::LittleEndian, "\xFF\xFE"},
                                     std::pair{brv::Utf16Order::BigEndian, "\xFE\xFF"}}) {
      // The byte order mark is put in front by hand, as the order passed to ToUtf16 is otherwise
      // not recorded in the bytes. The expected value stays in UTF-8, so the reader has to convert
      // back.
      const std::string utf16 = bom + brv::ToUtf16(c.file, order);
      WriteFile(path, utf16);
      EXPECT_EQ(brv::ProfileFile(path).getString(c.section, c.key, def), c.expected) << c.what << " (UTF-16)";
      EXPECT_EQ(brv::ProfileFile::FromBytes(utf16).getString(c.section, c.key, def), c.expected)
          << c.what << " (UTF-16 bytes)";
      EXPECT_EQ(brv::ProfileFile::FirstSection(path, c.section).getString(c.section, c.key, def), c.expected)
          << c.what << " (UTF-16, its section alone)";
    }
  }
}

// Files on which this reader and the platform's profile functions once
// disagreed: literal bytes in, the platform's value out, by every way of
// reading (the whole file, its section alone, and in pieces of three bytes).
struct PlatformCase {
  const char* what;
  std::string file;
  std::string section;
  std::string key;
  std::string def;
  // Size of the caller's buffer with its terminator counted: 13 leaves room for 12. What is
  // counted, bytes or UTF-16 units, depends on whether the file starts with a byte order mark.
  std::size_t bufferSize;
  // Decides what happens to a character that the cut falls into. Read as Text, the broken
  // character is dropped; read as Number, its first bytes stay, so that the remainder does not
  // turn into a valid number.
  brv::ReadAs as;
  std::string expected;
};

TEST(ProfileRead, AsThePlatformReads) {
  using brv::ReadAs;
  // 3000 characters of two bytes each, 6000 bytes in all. After a byte order mark they are counted
  // as 3000 and fit whole. Without one the limit is 4095 bytes, which falls inside the 2048th
  // character, so a Text read goes back to 4094.
  std::string e3000;
  for (int i = 0; i < 3000; ++i) e3000 += "\xC3\xA9";
  // Four bytes in UTF-8 and two units in UTF-16. "$FFFFFFFF" takes 9 of 12 places: without a mark
  // three bytes of the emoji still fit. After a mark the first emoji takes places 10 and 11 and
  // the second is cut at place 12, where a Number read keeps one byte of it.
  const std::string emoji = "\xF0\x9F\x98\x80";
  const std::size_t k = brv::kProfileBufferSize;
  const PlatformCase cases[] = {
      {"key line without =", "[P1]\nNext\n", "P1", "Next", "2", k, ReadAs::Number, "2"},
      {"a bare line hides a later one", "[Brivant]\r\nDontShowIntro\r\nDontShowIntro=1\r\n", "Brivant",
       "DontShowIntro", "0", 13, ReadAs::Number, "0"},
      {"NUL in a value", "[P1]\r\nNext=5\0\r\n"s, "P1", "Next", "3", k, ReadAs::Number, "5"},
      {"NUL before the quotes go", "[P1]\nTitle=\"ab\"\0x\n"s, "P1", "Title", "", k, ReadAs::Text, "ab"},
      {"NUL in a header name", "[P1\0x]\nTitle=T\n"s, "P1", "Title", "", k, ReadAs::Text, "T"},
      {"NUL in a key name", "[P1]\nL1\0x=Hello\n"s, "P1", "L1", "", k, ReadAs::Text, "Hello"},
      {"Ctrl-Z after the last value", "[P1]\r\nNext=4\x1a", "P1", "Next", "2", k, ReadAs::Number, "4"},
      {"Ctrl-Z in a header", "[P2\x1a]\r\nTitle=Two\r\n", "P2", "Title", "", k, ReadAs::Text, "Two"},
      {"Ctrl-Z before a name", "[P2]\r\n\x1aTitle=One\r\n", "P2", "Title", "", k, ReadAs::Text, "One"},
      {"VT in a header",
       "[\x0b"
       "Brivant]\r\nDontShowIntro=1",
       "Brivant", "DontShowIntro", "0", 13, ReadAs::Number, "1"},
      {"FF around a name and a value",
       "[Brivant]\r\n\x0c"
       "DontShowIntro\x0c=\x0c"
       "1\x0c\r\n",
       "Brivant", "DontShowIntro", "0", 13, ReadAs::Number, "1"},
      {"a no-break space after a value stays", "[P1]\nTitle=x\xA0\n", "P1", "Title", "", k, ReadAs::Text,
       "x\xA0"},
      {"a BOM: the buffer counts characters", "\xEF\xBB\xBF[P1]\nTitle=" + e3000, "P1", "Title", "", k,
       ReadAs::Text, e3000},
      {"no BOM: the buffer counts bytes", "[P1]\nTitle=" + e3000, "P1", "Title", "", k, ReadAs::Text,
       e3000.substr(0, 4094)},
      {"13 characters: a number is not made by the cut", "[Brivant]\nDontShowIntro=$FFFFFFFF" + emoji + "\n",
       "Brivant", "DontShowIntro", "0", 13, ReadAs::Number, "$FFFFFFFF" + emoji.substr(0, 3)},
      {"13 characters: a text never shows half a character",
       "[Brivant]\nDontShowIntro=$FFFFFFFF" + emoji + "\n", "Brivant", "DontShowIntro", "0", 13, ReadAs::Text,
       "$FFFFFFFF"},
      {"13 characters after a BOM: an emoji is two of them",
       "\xEF\xBB\xBF[Brivant]\nDontShowIntro=$FFFFFFFF" + emoji + emoji + "\n", "Brivant", "DontShowIntro",
       "0", 13, ReadAs::Number, "$FFFFFFFF" + emoji + emoji.substr(0, 1)},
      {"13 characters, cut to a number", "[Brivant]\nDontShowIntro=0000000000001\n", "Brivant",
       "DontShowIntro", "1", 13, ReadAs::Number, "000000000000"},
  };
  for (const auto& c : cases) {
    TempFolder dir;
    const std::string path = dir.file("p.ini");
    WriteFile(path, c.file);
    EXPECT_EQ(brv::ProfileFile(path).getString(c.section, c.key, c.def, c.bufferSize, c.as), c.expected)
        << c.what;
    ExpectSystemsAnswer(brv::GetPrivateProfileString(c.section, c.key, c.def, c.bufferSize, path, c.as),
                        c.expected, std::string(c.what) + " (its section alone)");
    // Pieces of three bytes put a border inside nearly everything: the three bytes of a UTF-8 mark
    // fill the first piece exactly, and headers, names and values are spread over several. The
    // result has to be the same as with the default piece size.
    EXPECT_EQ(brv::ProfileFile::FirstSection(path, c.section, 3)
                  .getString(c.section, c.key, c.def, c.bufferSize, c.as),
              c.expected)
        << c.what << " (in pieces)";
  }
}

// What the table above means to the program: the page and the setting read.
TEST(ProfileRead, AsThePlatformReadsPagesAndTheSetting) {
  TempFolder dir;
  const std::string pages = dir.file("p.ini");
  WriteFile(pages, "[P1]\nNext\nBack=0\x1a\n[P2\x1a]\n\x1aTitle=One\nNext=5\0\nL1\0x=Hello\n"s);
  // "Next" has no equals sign, so it counts as absent and the page falls back to 2. On page 2 the
  // Ctrl-Z in the header and before Title is dropped like a blank, and the NUL ends the value 5
  // and the name L1.
  EXPECT_EQ(brv::ReadPage(pages, 1).NextPage, 2);
  const brv::PageEntry two = brv::ReadPage(pages, 2);
  EXPECT_EQ(two.Title, "One");
  EXPECT_EQ(two.NextPage, 5);
  EXPECT_EQ(two.Lines[0].Text, "Hello");
  // Some literals are split after an escape on purpose. A hex escape takes in every hex digit that
  // follows, so \x0b directly before the B of Brivant would become another number, and \0 directly
  // before a 0 would be read as one octal escape. The s suffix on the last row keeps the text
  // after its NUL.
  const std::pair<std::string, bool> settings[] = {
      {"[Brivant]\r\nDontShowIntro\r\nDontShowIntro=1\r\n", false},
      {"[\x0b"
       "Brivant]\r\nDontShowIntro=1",
       true},
      {"[Brivant]\nDontShowIntro=$FFFFFFFF\xF0\x9F\x98\x80\n", false},
      {"[Brivant]\nDontShowIntro=$FFFFFFFF\n", true},
      {"[Brivant]\nDontShowIntro=1\0"
       "0\n"s,
       true},
  };
  // Ticked means the value read is a nonzero number. The bare first line hides the later "=1", so
  // the default applies. "$FFFFFFFF" alone counts as set, but with an emoji behind it the cut at
  // 12 leaves part of the emoji, and the text is no number.
  for (const auto& [file, ticked] : settings) {
    WriteFile(dir.file("Brivant.ini"), file);
    EXPECT_EQ(brv::LoadDontShowIntro(dir.file("Brivant.ini")), ticked) << file;
  }
}

// The section reader takes the file in pieces of 64 KiB: whatever falls on
// the border between two pieces (a line end, a header, a CRLF, a UTF-16
// unit) reads as the whole file does.
TEST(ProfileFirstSection, PieceBordersFallAnywhere) {
  // Has to equal the piece size FirstSection uses when none is given. With another value the
  // borders would miss the tail and the test would pass without trying anything.
  constexpr std::size_t kPiece = 64 * 1024;
  const std::string tail =
      "\r\n [ P1 ]\r\nTitle=One\r\n\r\n[P2]x]\r\nTitle=Two\r\n[P3]\r\nTitle=\xC3\xA9\r\n[";
  // These ask for a header with blanks inside its brackets, one that runs to its last bracket, a
  // value beyond ASCII, names in other letter case and a section that is not there. The tail also
  // ends in a bracket that is never closed.
  const std::pair<const char*, const char*> asks[] = {
      {"P1", "Title"}, {"P2]x", "Title"}, {"P3", "Title"}, {"p1", "TITLE"}, {"P4", "Title"}};
  TempFolder dir;
  const std::string path = dir.file("big.ini");
  for (const bool utf16 : {false, true}) {
    const std::size_t unit = utf16 ? 2 : 1;
    for (std::size_t shift = 0; shift < tail.size(); ++shift) {
      // A first line long enough that the border falls `shift` characters into the tail.
      const std::string filler = "X=" + std::string(kPiece / unit - 2 - shift - (utf16 ? 1 : 0), 'a');
      // The filler makes the tail start `shift` characters before the border. For shift 0 in plain
      // bytes, "X=" and 65534 letters fill 65536 bytes. In UTF-16, 32767 characters take 65534
      // bytes and the mark the other two, which is why one letter less is used there.
      const std::string text = filler + tail;
      const std::string bytes = utf16 ? "\xFF\xFE" + brv::ToUtf16(text, brv::Utf16Order::LittleEndian) : text;
      WriteFile(path, bytes);
      // The reference is read from the UTF-8 text in both rounds, so the UTF-16 round checks the
      // conversion as well as the borders.
      const brv::ProfileFile whole = brv::ProfileFile::FromBytes(text);
      for (const auto& [section, key] : asks) {
        EXPECT_EQ(brv::ProfileFile::FirstSection(path, section).getString(section, key, "<def>"),
                  whole.getString(section, key, "<def>"))
            << section << (utf16 ? " in UTF-16" : "") << ", border " << shift << " characters into the tail";
      }
    }
  }
}

TEST(ProfileFirstSection, KeepsOnlyItsSection) {
  TempFolder dir;
  const std::string path = dir.file("large.ini");
  // Four MiB of other sections and of a header line that never ends, around
  // a small section.
  std::string big;
  for (int i = 0; i < 20000; ++i)
    big += "[Q" + std::to_string(i) + "]\nTitle=" + std::string(100, 'q') + "\n";
  // Two MiB of blanks after a bracket that is not closed on its line. A reader that kept the line
  // until it knew whether it was a header would hold all of it.
  big += "[" + std::string(2 << 20, ' ');
  WriteFile(path, big + "\n[P1]\nTitle=Hi\n[P2]\nTitle=" + std::string(1 << 20, 'x') + "\n");
  const brv::ProfileFile section = brv::ProfileFile::FirstSection(path, "P1");
  EXPECT_EQ(section.getString("P1", "Title", "-"), "Hi");
  // The section itself is "[P1]\nTitle=Hi\n", 14 bytes. The bound leaves some room for how it is
  // stored but none for the text around it.
  EXPECT_LT(section.text().size(), 64u);
  // The last section the loop writes. The unclosed bracket line after it is no header, so it still
  // belongs to this section and must not disturb the key before it.
  EXPECT_EQ(brv::ProfileFile::FirstSection(path, "Q19999").getString("Q19999", "Title", "-"),
            std::string(100, 'q'));
  // A missing section keeps nothing; the file still exists.
  const brv::ProfileFile none = brv::ProfileFile::FirstSection(path, "P9");
  // exists() speaks of the file and not of the section: a caller can tell a missing file from a
  // file without the section, though both give the default.
  EXPECT_TRUE(none.exists());
  EXPECT_TRUE(none.text().empty());
}

// A line outside the wanted section is kept only up to 64 KiB; of the rest
// only what decides whether it is the wanted header. Each of these lines is
// longer than that, and reads as it does from the whole file.
TEST(ProfileFirstSection, LongLinesOutsideTheSectionReadAsWhole) {
  using namespace std::string_literals;
  const std::string x(100000, 'x');
  const std::string blanks(100000, ' ');
  // In the first row the s suffix keeps the NUL inside the string. Some lines open [P1] and some
  // only resemble it: "[P1]" with text behind it is the header, but once that text ends in "]" the
  // name runs to the last bracket and is a different one.
  const std::pair<const char*, std::string> lines[] = {
      {"NUL after the name, then text", "[P1\0"s + x + "]"},
      {"blanks after the name", "[P1" + blanks + "]"},
      {"blanks and text after the name", "[P1" + blanks + "x]"},
      {"text after the header", "[P1]" + x},
      {"text and ] after the header", "[P1]" + x + "]"},
      {"blanks before the header", blanks + "[P1]"},
      {"a key of [", "X=" + std::string(100000, '[') + "]"},
      {"blanks inside the brackets", "[" + blanks + "P1]"},
  };
  TempFolder dir;
  const std::string path = dir.file("long.ini");
  for (const auto& [what, line] : lines) {
    WriteFile(path, "[P0]\nTitle=zero\n" + line + "\nTitle=one\n[P2]\nTitle=two\n");
    // If the long line is the header, "one" belongs to P1 and is the answer. If not, it belongs to
    // P0, P1 is missing and the default comes back. The whole-file reader decides which, and the
    // section reader has to agree.
    const std::string whole = brv::ProfileFile(path).getString("P1", "Title", "<def>");
    EXPECT_EQ(brv::ProfileFile::FirstSection(path, "P1").getString("P1", "Title", "<def>"), whole) << what;
    // At 4096 bytes a piece, one long line covers more than twenty pieces, so what is known about
    // it has to be carried from piece to piece.
    EXPECT_EQ(brv::ProfileFile::FirstSection(path, "P1", 4096).getString("P1", "Title", "<def>"), whole)
        << what << " (small pieces)";
  }
}

TEST(ProfileRead, MissingFileOrFolderGivesDefault) {
  TempFolder dir;
  // No such file, a folder and an empty name are treated alike: nothing exists, nothing is thrown,
  // and the default is returned.
  for (const std::string& path : {dir.file("none.ini"), dir.path(), std::string()}) {
    const brv::ProfileFile file(path);
    EXPECT_FALSE(file.exists()) << path;
    EXPECT_EQ(file.getString("P1", "Title", "dflt"), "dflt") << path;
  }
}

struct CutCase {
  const char* what;
  std::string value;
  // One place belongs to the terminator, so at most bufferSize - 1 bytes come back. Sizes 1 and 0
  // both give an empty value; with 0 the subtraction must not wrap around to a huge length.
  std::size_t bufferSize;
  std::string expected;
};

TEST(ProfileRead, ValueIsCutToTheBuffer) {
  const std::string a5000(5000, 'a');
  const std::string euro = "\xE2\x82\xAC";
  std::string euros;  // 4094 ASCII bytes, then a 3-byte character across the limit
  euros.append(4094, 'x');
  euros += euro + "yy";
  std::string latin(4094, 'x');  // not UTF-8: one byte per character
  latin += "\xE9\xE9\xE9";
  // The limit for 4096 is 4095 bytes. 4094 letters and a three-byte euro sign would be cut after
  // its first byte, so the sign goes entirely; 4092 letters and the sign end exactly at 4095, so
  // it stays. The Latin text is not valid UTF-8, has no characters to protect, and keeps one of
  // its \xE9 bytes.
  const CutCase cases[] = {
      {"5000 characters", a5000, 4096, a5000.substr(0, 4095)},
      {"exactly 4095", a5000.substr(0, 4095), 4096, a5000.substr(0, 4095)},
      {"no UTF-8 split", euros, 4096, std::string(4094, 'x')},
      {"character ending at the limit", std::string(4092, 'x') + euro + "z", 4096,
       std::string(4092, 'x') + euro},
      {"Windows-1252 cut by bytes", latin, 4096, std::string(4094, 'x') + "\xE9"},
      {"small buffer", "123456789012345", 13, "123456789012"},
      {"small buffer UTF-8", "12345678901" + euro, 13, "12345678901"},
      {"buffer of one", "abc", 1, ""},
      {"buffer of none", "abc", 0, ""},
  };
  for (const auto& c : cases) {
    TempFolder dir;
    const std::string path = dir.file("cut.ini");
    WriteFile(path, "[S]\nK=" + c.value + "\n");
    EXPECT_EQ(brv::ProfileFile(path).getString("S", "K", "", c.bufferSize), c.expected) << c.what;
  }
}

TEST(ProfileRead, QuotesComeOffBeforeTheCut) {
  TempFolder dir;
  const std::string path = dir.file("q.ini");
  // Cutting first would leave the opening quote and 4094 letters with no closing quote to pair it,
  // and the quote would stay in the value. Taking the pair off first gives 4095 letters.
  WriteFile(path, "[S]\nK=\"" + std::string(5000, 'q') + "\"\n");
  EXPECT_EQ(brv::ProfileFile(path).getString("S", "K", ""), std::string(4095, 'q'));
}

TEST(ProfileRead, SectionRangeAnswersManyKeys) {
  TempFolder dir;
  const std::string path = dir.file("r.ini");
  WriteFile(path, "[A]\nK=a\n[B]\nK=b\nL=c\n[C]\nK=d\n");
  const brv::ProfileFile file(path);
  // The section is looked up once and then used for several keys. The name matches in any letter
  // case, and L is found although it is not the first key.
  const auto b = file.findSection("b");
  ASSERT_TRUE(b.has_value());
  EXPECT_EQ(file.getString(b, "K", "-"), "b");
  EXPECT_EQ(file.getString(b, "L", "-"), "c");
  // A section that was not found is passed on as an empty optional and gives the default, so
  // callers need no check of their own.
  EXPECT_EQ(file.getString(file.findSection("Z"), "K", "-"), "-");
  EXPECT_EQ(file.getString(file.findSection("C"), "K", "-"), "d");
}

// All keys of a page at once: the same answers as one key at a time.
TEST(ProfileRead, ManyKeysInOnePass) {
  TempFolder dir;
  const std::string path = dir.file("many.ini");
  WriteFile(path,
            "[P0]\nTitle=zero\n[p1]\n;Next=9\n  tItLe = \" One \" \nL1=first\nl1=second\nB1\n"
            "L2=\nL3='C,Hi'\nL4=" +
                std::string(5000, 'x') + "\n=blank key\n[P2]\nBack=3\n[P1]\nNext=7\n");
  struct Want {
    std::string_view key;
    std::string_view def;
    std::string expected;
  };
  // In the order of the queries, which is also the order of the answers: each is compared by
  // index. One name asked twice, in different letter case, must fill both places.
  const Want wants[] = {
      {"Title", "", " One "},              // case, blanks, quotes
      {"Next", "2", "2"},                  // commented out here, and the second [P1] is never searched
      {"Back", "0", "0"},                  // only in the next section
      {"L1", "", "first"},                 // the first line of a name wins
      {"B1", "-", "-"},                    // present without "=": the default
      {"L2", "-", ""},                     // present and empty
      {"L3", "", "C,Hi"},                  // single quotes
      {"L4", "", std::string(4095, 'x')},  // cut to the buffer
      {"L5", "none", "none"},              // missing
      {"", "empty", "empty"},              // an empty key is never found
      {"TITLE", "", " One "},              // asked twice: both answered
  };
  std::vector<brv::ProfileFile::Query> queries;
  for (const Want& w : wants) queries.push_back({w.key, w.def});
  const brv::ProfileFile file(path);
  const auto section = file.findSection("P1");
  ASSERT_TRUE(section.has_value());
  // The answers are string views and own no text, so the file object and the defaults in `wants`
  // have to outlive them.
  const std::vector<std::string_view> got = file.getValues(section, queries);
  ASSERT_EQ(got.size(), std::size(wants));
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i], wants[i].expected) << "key " << wants[i].key;
    EXPECT_EQ(got[i], file.getString(section, wants[i].key, wants[i].def)) << "key " << wants[i].key;
  }
  // No section: every default, each cut like a value.
  const std::vector<std::string_view> none = file.getValues(file.findSection("P9"), queries, 3);
  // A buffer of 3 leaves two characters, and defaults are cut as well: "none" becomes "no" and
  // "empty" becomes "em".
  for (std::size_t i = 0; i < none.size(); ++i) EXPECT_EQ(none[i], wants[i].def.substr(0, 2));
}

TEST(ProfileRead, HostileBytesDoNotCrash) {
  // Every byte value, long lines and unterminated headers in one file.
  std::string junk;
  for (int round = 0; round < 4; ++round) {
    for (int b = 0; b < 256; ++b) junk += static_cast<char>(b);
    junk += std::string(5000, '[');
    junk += "\r\r\n\n=";
    junk += std::string(5000, '=');
  }
  // The newline ends whatever line the junk left open, so [S] starts a line of its own and has to
  // be found after all of it. Its value starts with a NUL and is therefore empty, which is not the
  // same as the default "-".
  junk += "\n[S]\nK=" + std::string(6000, '\0');
  TempFolder dir;
  const std::string path = dir.file("junk.ini");
  WriteFile(path, junk);
  const brv::ProfileFile file(path);
  EXPECT_EQ(file.getString("S", "K", "-"), "");  // a NUL ends the value
  EXPECT_EQ(file.getString("none", "K", "-"), "-");
}

// ---- Writing ----

struct WriteCase {
  const char* what;
  std::string before;
  std::string section;
  std::string key;
  std::string value;
  // The whole file after the write, not just the changed line, so that a byte altered elsewhere
  // fails the row too.
  std::string after;
};

#ifdef _WIN32
// On Windows the system's own writer stores the value and lays the file out
// its own way: the bytes are held to our writer's rule, the Linux build's,
// and what the system stored must read back by the system's reader, as the
// intro reads it there.
std::string Written(const std::string&, const std::string& before, const WriteCase& c) {
  // The path is left unused here: the expected bytes are computed from `before` by our own rule.
  // On Linux the counterpart returns what is really on disk; both take the same arguments so that
  // the tests need no platform branches.
  return brv::ProfileWithValue(before, c.section, c.key, c.value);
}
std::string ReadBack(const std::string& path, const std::string& section, const std::string& key) {
  return brv::GetPrivateProfileString(section, key, "<def>", brv::kProfileBufferSize, path);
}
#else
std::string Written(const std::string& path, const std::string&, const WriteCase&) { return ReadFile(path); }
std::string ReadBack(const std::string& path, const std::string& section, const std::string& key) {
  return brv::ProfileFile(path).getString(section, key, "<def>");
}
#endif

TEST(ProfileWrite, Table) {
  // For a key that is there, the line stays as it is up to the equals sign and everything behind
  // it is replaced: "  dontshowintro  =  0  " becomes "  dontshowintro  =1". A new key goes after
  // the section's last key, or right after the header if there is none, and a new section goes to
  // the end. Added lines end in CRLF if the file uses it, otherwise in LF.
  const WriteCase cases[] = {
      {"new file", "", "Brivant", "DontShowIntro", "1", "[Brivant]\nDontShowIntro=1\n"},
      {"replace value", "[Brivant]\nDontShowIntro=0\n", "Brivant", "DontShowIntro", "1",
       "[Brivant]\nDontShowIntro=1\n"},
      {"keep key spelling and blanks before =", "[bRiVaNt]\n  dontshowintro  =  0  \n", "Brivant",
       "DontShowIntro", "1", "[bRiVaNt]\n  dontshowintro  =1\n"},
      {"key without =", "[S]\nK\nL=2\n", "S", "K", "1", "[S]\nK=1\nL=2\n"},
      {"new key after the last key, before blank lines", "[S]\nA=1\n\n\n[T]\nB=2\n", "S", "K", "v",
       "[S]\nA=1\nK=v\n\n\n[T]\nB=2\n"},
      {"new key in an empty section", "[S]\n[T]\n", "S", "K", "v", "[S]\nK=v\n[T]\n"},
      {"new key after comments stays after the last key", "[S]\nA=1\n;note\n", "S", "K", "v",
       "[S]\nA=1\nK=v\n;note\n"},
      {"new section appended", "[A]\nX=1\n", "S", "K", "v", "[A]\nX=1\n[S]\nK=v\n"},
      {"no final newline, new section", "[A]\nX=1", "S", "K", "v", "[A]\nX=1\n[S]\nK=v\n"},
      {"no final newline, new key", "[S]\nX=1", "S", "K", "v", "[S]\nX=1\nK=v\n"},
      {"no final newline, replace", "[S]\nK=1", "S", "K", "0", "[S]\nK=0"},
      {"header without newline", "[S]", "S", "K", "v", "[S]\nK=v\n"},
      {"CRLF file", "[A]\r\nX=1\r\n", "S", "K", "v", "[A]\r\nX=1\r\n[S]\r\nK=v\r\n"},
      {"CRLF new key", "[S]\r\nX=1\r\n", "S", "K", "v", "[S]\r\nX=1\r\nK=v\r\n"},
      {"CRLF without final newline", "[S]\r\nX=1", "S", "K", "v", "[S]\r\nX=1\r\nK=v\r\n"},
      {"lone CR file uses LF", "[S]\rX=1\r", "S", "K", "v", "[S]\rX=1\rK=v\n"},
      {"BOM kept", "\xEF\xBB\xBF[S]\nK=0\n", "S", "K", "1", "\xEF\xBB\xBF[S]\nK=1\n"},
      {"BOM only", "\xEF\xBB\xBF", "S", "K", "1", "\xEF\xBB\xBF[S]\nK=1\n"},
      {"first section, first key", "[S]\nK=a\nK=b\n[S]\nK=c\n", "S", "K", "z", "[S]\nK=z\nK=b\n[S]\nK=c\n"},
      {"comment is not the key", "[S]\n;K=a\n", "S", "K", "z", "[S]\nK=z\n;K=a\n"},
      {"key outside sections is not it", "K=a\n", "S", "K", "z", "K=a\n[S]\nK=z\n"},
      {"empty value", "[S]\nK=a\n", "S", "K", "", "[S]\nK=\n"},
      {"NUL bytes kept", "[T]\nK=a\0\n"s, "S", "K", "b", "[T]\nK=a\0\n[S]\nK=b\n"s},
      {"NUL after the header's ]", "[S]\0\nK=a\0\n"s, "S", "K", "b", "[S]\0\nK=b\n"s},
      {"a header with a blank the platform drops", "[Brivant\x1a]\r\nDontShowIntro=0\r\n", "Brivant",
       "DontShowIntro", "1", "[Brivant\x1a]\r\nDontShowIntro=1\r\n"},
      {"VT and FF around the header name",
       "[\x0b"
       "Brivant\x0c]\r\nX=1\r\n",
       "Brivant", "DontShowIntro", "1",
       "[\x0b"
       "Brivant\x0c]\r\nX=1\r\nDontShowIntro=1\r\n"},
      {"NUL in the header name", "[Brivant\0x]\nDontShowIntro=0\n"s, "Brivant", "DontShowIntro", "1",
       "[Brivant\0x]\nDontShowIntro=1\n"s},
      {"NUL in the key name", "[S]\nK\0x=0\n"s, "S", "K", "1", "[S]\nK\0x=1\n"s},
      {"the bare line the reader finds", "[Brivant]\r\nDontShowIntro\r\nDontShowIntro=0\r\n", "Brivant",
       "DontShowIntro", "1", "[Brivant]\r\nDontShowIntro=1\r\nDontShowIntro=0\r\n"},
  };
  for (const auto& c : cases) {
    TempFolder dir;
    const std::string path = dir.file("w.ini");
    // An empty `before` means that no file is there at all, so the writer has to create it. Such
    // rows have no UTF-16 round, as there is no byte order to keep.
    if (!c.before.empty()) WriteFile(path, c.before);
    EXPECT_TRUE(brv::WritePrivateProfileString(c.section, c.key, c.value, path)) << c.what;
    EXPECT_EQ(Written(path, c.before, c), c.after) << c.what;
    EXPECT_EQ(ReadBack(path, c.section, c.key), c.value) << c.what;
    // A UTF-16 file gets the same change and stays UTF-16 in its own byte order.
    if (c.before.empty()) continue;
    for (const auto& [order, bom] : {std::pair{brv::Utf16Order::LittleEndian, "\xFF\xFE"},
                                     std::pair{brv::Utf16Order::BigEndian, "\xFE\xFF"}}) {
      const std::string before = bom + brv::ToUtf16(c.before, order);
      WriteFile(path, before);
      EXPECT_TRUE(brv::WritePrivateProfileString(c.section, c.key, c.value, path)) << c.what << " (UTF-16)";
      // The expected bytes are the plain result converted to the same order, so an inserted line
      // has to be stored in two-byte units like the rest.
      EXPECT_EQ(Written(path, before, c), bom + brv::ToUtf16(c.after, order)) << c.what << " (UTF-16)";
      EXPECT_EQ(ReadBack(path, c.section, c.key), c.value) << c.what << " (UTF-16)";
    }
  }
}

TEST(ProfileWrite, Utf16KeepsUnitsItCannotRead) {
  // A lone surrogate in another value and an odd last byte: kept as they were.
  const std::string before = std::string("\xFF\xFE") +
                             brv::ToUtf16("[S]\r\nA=", brv::Utf16Order::LittleEndian) + "\x3D\xD8" +
                             brv::ToUtf16("\r\nK=0\r\n", brv::Utf16Order::LittleEndian) + "\x01";
  // Differs from `before` in one character, the value of K. A writer that decoded the file and
  // encoded it again would turn the lone surrogate into a replacement character and could lose the
  // odd byte.
  const std::string after = std::string("\xFF\xFE") +
                            brv::ToUtf16("[S]\r\nA=", brv::Utf16Order::LittleEndian) + "\x3D\xD8" +
                            brv::ToUtf16("\r\nK=1\r\n", brv::Utf16Order::LittleEndian) + "\x01";
  TempFolder dir;
  const std::string path = dir.file("u.ini");
  WriteFile(path, before);
  EXPECT_TRUE(brv::WritePrivateProfileString("S", "K", "1", path));
  // The Windows version of Written uses only section, key and value of the case, so the other
  // members are left empty.
  EXPECT_EQ(Written(path, before, {"", "", "S", "K", "1", ""}), after);
  // Reading does replace what cannot be decoded: the lone surrogate comes out as U+FFFD, three
  // bytes in UTF-8, while the file keeps its own two.
  EXPECT_EQ(brv::ProfileFile(path).getString("S", "A", "-"), "\xEF\xBF\xBD");
}

TEST(ProfileWrite, RefusesLineBreaksAndKeysThatWouldNotReadBack) {
  // Each pair would change the file's structure or be lost to the reader. A line break in the
  // value starts a new line, here even a section; blanks before a key are stripped; "[S]=1" is a
  // header and ";K=1" a comment; "K=1" with value 2 would read back as key K with value "1=2".
  const std::pair<std::string, std::string> bad[] = {
      // {key, value}
      {"K", "1\n[Other]"}, {"K", "1\r"}, {"K\nX", "1"}, {"", "1"},
      {" K", "1"},         {"[S]", "1"}, {";K", "1"},   {"K=1", "2"},
  };
  const std::string before = "[S]\r\nK=0\r\n";
  for (const auto& [key, value] : bad) {
    TempFolder dir;
    const std::string path = dir.file("w.ini");
    WriteFile(path, before);
    EXPECT_FALSE(brv::WritePrivateProfileString("S", key, value, path)) << key << "=" << value;
    EXPECT_EQ(ReadFile(path), before);
  }
  TempFolder dir;
  // A line break in the section name is refused as well, and before anything is created: the file
  // must not be there afterwards.
  EXPECT_FALSE(brv::WritePrivateProfileString("S\n", "K", "1", dir.file("x.ini")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("x.ini")));
}

// Modes, the lock file and symbolic links are our writer's, on Linux; on
// Windows the system's writer keeps the file's own security settings.
#ifndef _WIN32
TEST(ProfileWrite, KeepsPermissionsAndLeavesNoTemporaryFile) {
  TempFolder dir;
  const std::string path = dir.file("w.ini");
  WriteFile(path, "[S]\nK=0\n");
  // Not the 0644 a new file gets under the common umask 022, so a writer that replaces the file
  // without carrying its mode over is noticed.
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  ASSERT_TRUE(brv::WritePrivateProfileString("S", "K", "1", path));
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  std::vector<std::string> entries;
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    entries.push_back(e.path().filename());
  // A folder is listed in no particular order. The lock file is expected to stay after the write;
  // anything else beside w.ini would be a leftover.
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(entries, (std::vector<std::string>{"w.ini", "w.ini.lock"}));
}

TEST(ProfileWrite, NewFileHasUmaskedMode) {
  TempFolder dir;
  // The umask belongs to the whole process, so it is put back before the first assertion: a failed
  // ASSERT returns at once and would leave it changed for later tests. 0666 without the bits 022
  // gives the expected 0644.
  const mode_t old = ::umask(022);
  const bool ok = brv::WritePrivateProfileString("S", "K", "1", dir.file("n.ini"));
  ::umask(old);
  ASSERT_TRUE(ok);
  struct stat st {};
  ASSERT_EQ(::stat(dir.file("n.ini").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
}

TEST(ProfileWrite, SymbolicLinkStaysALink) {
  TempFolder dir;
  std::filesystem::create_directory(dir.file("real"));
  const std::string target = dir.file("real/target.ini");
  WriteFile(target, "[S]\nK=0\n");
  const std::string link = dir.file("link.ini");
  // A relative target counts from the folder the link is in, not from the current folder, so the
  // writer has to join the two before it opens anything.
  std::filesystem::create_symlink("real/target.ini", link);  // relative on purpose

  ASSERT_TRUE(brv::WritePrivateProfileString("S", "K", "1", link));
  // is_symlink looks at the link itself. Replacing the link by a regular file would still read
  // back correctly through `link`, but fail here and leave the target with its old value.
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(ReadFile(target), "[S]\nK=1\n");

  // A link whose target does not exist yet: the target is created.
  const std::string dangling = dir.file("dangling.ini");
  std::filesystem::create_symlink(dir.file("real/new.ini"), dangling);
  ASSERT_TRUE(brv::WritePrivateProfileString("S", "K", "1", dangling));
  EXPECT_TRUE(std::filesystem::is_symlink(dangling));
  EXPECT_EQ(ReadFile(dir.file("real/new.ini")), "[S]\nK=1\n");
}

TEST(ProfileWrite, LinkLoopFails) {
  TempFolder dir;
  // A link can be made before its target exists, so the loop can be closed in two steps. The
  // writer has to give up on it with false and not follow it forever.
  std::filesystem::create_symlink(dir.file("b"), dir.file("a"));
  std::filesystem::create_symlink(dir.file("a"), dir.file("b"));
  EXPECT_FALSE(brv::WritePrivateProfileString("S", "K", "1", dir.file("a")));
}
#endif

TEST(ProfileWrite, FailsWithoutTouchingAnything) {
  TempFolder dir;
  // A folder under a regular file cannot exist, for root too.
  WriteFile(dir.file("plain"), "x");
  EXPECT_FALSE(brv::WritePrivateProfileString("S", "K", "1", dir.file("plain/w.ini")));
  // A folder in place of the file is not replaced.
  std::filesystem::create_directory(dir.file("folder.ini"));
  EXPECT_FALSE(brv::WritePrivateProfileString("S", "K", "1", dir.file("folder.ini")));
  // The call has to do more than return false: the folder must still be a folder, not moved away
  // or replaced by a file.
  EXPECT_TRUE(std::filesystem::is_directory(dir.file("folder.ini")));
  EXPECT_FALSE(brv::WritePrivateProfileString("S", "K", "1", ""));
}

#ifndef _WIN32
TEST(ProfileWrite, UnwritableFolderFailsAndKeepsTheFile) {
  TempFolder dir;
  std::string folder = dir.file("locked");
  std::filesystem::create_directory(folder);
  if (::geteuid() == 0) {
    // Permissions do not stop root: use a readable file in a folder where no
    // file can be created instead.
    folder = "/proc/self";
  } else {
    WriteFile(folder + "/w.ini", "[S]\nK=0\n");
    // Mode 0500 lets the owner list and enter the folder but not create, rename or remove entries
    // in it. The file can still be read, which the comparison below needs.
    ASSERT_EQ(::chmod(folder.c_str(), 0500), 0);
  }
  const std::string path = folder + (::geteuid() == 0 ? "/status" : "/w.ini");
  const std::string before = ReadFile(path);
  // Makes sure a real file was read. Otherwise a wrong path would give empty text before and
  // after, and the comparison would pass without meaning anything.
  ASSERT_FALSE(before.empty());
  EXPECT_FALSE(brv::WritePrivateProfileString("S", "K", "1", path));
  // Left out for root because /proc/self/status is produced anew at each read, and its counters
  // may differ with nobody writing to it.
  if (::geteuid() != 0) {
    EXPECT_EQ(ReadFile(path), before);
  }
}
#endif

}  // namespace
