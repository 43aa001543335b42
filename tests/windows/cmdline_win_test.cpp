// The full path on Windows is the system's own expansion.
#include <gtest/gtest.h>

#include <string>

#include "cmdline.h"

namespace {

TEST(WindowsFullPath, Table) {
  const struct {
    std::string name;
    std::string cwd;
    std::string expected;
  } cases[] = {
      {"BRVIntro.ini", "D:\\Intro", "D:\\Intro\\BRVIntro.ini"},
      {"pages\\intro.ini", "D:\\Intro", "D:\\Intro\\pages\\intro.ini"},
      {"pages/intro.ini", "D:\\Intro", "D:\\Intro\\pages\\intro.ini"},
      {"x.ini", "D:\\Intro\\", "D:\\Intro\\x.ini"},
      {"..\\a.ini", "D:\\Intro\\sub", "D:\\Intro\\a.ini"},
      {".\\a\\.\\b\\..\\c.ini", "D:\\w", "D:\\w\\a\\c.ini"},
      {"..\\..\\..\\..\\a.ini", "D:\\w\\x", "D:\\a.ini"},  // ".." stops at the root
      {".", "D:\\w\\x", "D:\\w\\x"},
      {"a\\\\b\\\\\\c", "D:\\w", "D:\\w\\a\\b\\c"},
      {"..a", "D:\\w", "D:\\w\\..a"},
      {"a\\", "D:\\w", "D:\\w\\a\\"},  // the system keeps a final separator
      {"C:\\art\\x.ini", "D:\\Intro", "C:\\art\\x.ini"},
      {"C:\\art\\..\\x.ini", "D:\\Intro", "C:\\x.ini"},
      {"with blank.ini", "D:\\w", "D:\\w\\with blank.ini"},
      {"", "D:\\w", ""},
      {"x.ini", "", ""},
      {"C:\\abs.ini", "", "C:\\abs.ini"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(brv::FullPath(c.name, c.cwd), c.expected) << c.name << " in " << c.cwd;
  }
}

TEST(WindowsFullPath, CommandLineInTheFolderOfTheIntro) {
  const brv::CommandLine none = brv::ReadCommandLine({}, "D:\\Intro");
  EXPECT_EQ(none.PageFileName, "D:\\Intro\\BRVIntro.ini");
  const brv::CommandLine two = brv::ReadCommandLine(brv::SplitCommandLine("brvintro.exe 2 pages\\intro.ini"), "D:\\Intro");
  EXPECT_EQ(two.PageFileName, "D:\\Intro\\pages\\intro.ini");
  EXPECT_EQ(two.StartPage, 2);
  EXPECT_EQ(two.ReturnPage, 1);
  // A full path longer than 255 characters keeps its first 255; one over
  // the system's limit of 259 is none, as the system expands none.
  const std::string longName(252, 'a');
  EXPECT_EQ(brv::ReadCommandLine({"2", longName}, "D:\\w").PageFileName, ("D:\\w\\" + longName).substr(0, 255));
  EXPECT_EQ(brv::ReadCommandLine({"2", std::string(300, 'a')}, "D:\\w").PageFileName, "");
}

TEST(WindowsFullPath, CurrentFolderIsTheProcessFolder) {
  const std::string cwd = brv::CurrentDirectory();
  ASSERT_GE(cwd.size(), 3u);
  EXPECT_EQ(cwd[1], ':');
  EXPECT_EQ(brv::FullPath(".", cwd), cwd);
  EXPECT_EQ(brv::FullPath("x.ini", cwd), brv::FullPath(cwd + "\\x.ini", "D:\\elsewhere"));
  // A name from the root is on the current folder's drive.
  EXPECT_EQ(brv::FullPath("\\x.ini", cwd), cwd.substr(0, 2) + "\\x.ini");
  EXPECT_EQ(brv::FullPath("/x.ini", cwd), cwd.substr(0, 2) + "\\x.ini");
}

}  // namespace
