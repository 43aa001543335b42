// The words of a command line handed over as one string, as the intro takes
// them on Windows; the same rule on every system.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cmdline.h"

namespace {

TEST(SplitCommandLine, Table) {
  const struct {
    std::string line;
    std::vector<std::string> words;  // after the program's own name
  } cases[] = {
      {"", {}},
      {"brvintro.exe", {}},
      {"brvintro.exe 5", {"5"}},
      {"  brvintro.exe\t\t5  ", {"5"}},
      {"\"C:\\Program Files\\Brivant\\brvintro.exe\" 3", {"3"}},
      {"brvintro.exe \" 7\"", {" 7"}},
      {"brvintro.exe \"7 \"", {"7 "}},
      {"brvintro.exe \"\" 5", {"5"}},
      {"brvintro.exe \"\"5", {"5"}},
      {"\"\" brvintro.exe 5", {"5"}},
      {"brvintro.exe x \"\" y", {"x", "y"}},
      {"brvintro.exe \"\"\"\"", {}},
      {"brvintro.exe 2 D:\\with blank.ini", {"2", "D:\\with", "blank.ini"}},
      {"brvintro.exe 2 \"D:\\with blank.ini\"", {"2", "D:\\with blank.ini"}},
      {"brvintro.exe a\"b c\"d", {"ab cd"}},
      {"brvintro.exe a\"\"b", {"ab"}},
      // No escape: a backslash is text, and the quote after it opens a stretch.
      {"brvintro.exe a\\\"b c", {"a\\b c"}},
      {"brvintro.exe \"unclosed stretch", {"unclosed stretch"}},
      // A lone quote at the end gives an empty word, which ends the list.
      {"brvintro.exe 5 \"", {"5"}},
      // Every code from 1 to 32 parts words; a byte above 127 is text.
      {"brvintro.exe\x01" "5\x1f" "6\r\n7", {"5", "6", "7"}},
      {"brvintro.exe \xE9t\xE9", {"\xE9t\xE9"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(brv::SplitCommandLine(c.line), c.words) << testing::PrintToString(c.line);
  }
}

// The words go on to the command line rule unchanged: a quoted first word
// with a blank before the number is page 7, one with a blank after it is no
// number.
TEST(SplitCommandLine, FeedsTheStartPage) {
  EXPECT_EQ(brv::ReadCommandLine(brv::SplitCommandLine("brvintro.exe \" 7\""), "").StartPage, 7);
  EXPECT_EQ(brv::ReadCommandLine(brv::SplitCommandLine("brvintro.exe \"7 \""), "").StartPage, 1);
  EXPECT_EQ(brv::ReadCommandLine(brv::SplitCommandLine("brvintro.exe \"\" 5"), "").ReturnPage, 1);
}

}  // namespace
