#include "cmdline.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A full path written the POSIX way, in the platform's spelling: on Windows
// the same folders on drive D:, so "/d/Intro" is "D:\d\Intro".
std::string Native(std::string path) {
#ifdef _WIN32
  for (char& c : path) c = c == '/' ? '\\' : c;
  return "D:" + path;
#else
  return path;
#endif
}

// The POSIX rule; the system's own expansion on Windows has its table in
// tests/windows/cmdline_win_test.cpp.
#ifndef _WIN32
struct FullPathCase {
  std::string name;
  std::string cwd;
  std::string expected;
};

TEST(FullPath, Table) {
  const FullPathCase cases[] = {
      {"BRVIntro.ini", "/home/u/intro", "/home/u/intro/BRVIntro.ini"},
      {"pages/intro.ini", "/d/Intro", "/d/Intro/pages/intro.ini"},
      {"/etc/x.ini", "/home/u", "/etc/x.ini"},
      {"./a.ini", "/w", "/w/a.ini"},
      {"../a.ini", "/w/x", "/w/a.ini"},
      {"../../../../a.ini", "/w/x", "/a.ini"},
      {"/..", "/w", "/"},
      {"..", "/", "/"},
      {".", "/w/x", "/w/x"},
      {"a//b///c", "/w", "/w/a/b/c"},
      {"a/./b/../c", "/w", "/w/a/c"},
      {"a/", "/w", "/w/a"},
      {"x.ini", "/w/", "/w/x.ini"},
      {"x.ini", "//w//y", "/w/y/x.ini"},
      {"...", "/w", "/w/..."},
      {"..a", "/w", "/w/..a"},
      {"with blank.ini", "/w", "/w/with blank.ini"},
      {"a\\b.ini", "/w", "/w/a\\b.ini"},
      {"", "/w", ""},
      {"x.ini", "", ""},
      {"/abs.ini", "", "/abs.ini"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(brv::FullPath(c.name, c.cwd), c.expected) << c.name << " in " << c.cwd;
  }
}
#endif

struct CommandLineCase {
  std::vector<std::string> args;
  std::string pageFile;
  std::int32_t startPage;
  std::int32_t returnPage;
};

TEST(ReadCommandLine, Table) {
  const std::string cwd = Native("/d/Intro");
  const std::string def = Native("/d/Intro/BRVIntro.ini");
  const CommandLineCase cases[] = {
      {{}, def, 1, 0},
      {{"5"}, def, 5, 1},
      {{"1"}, def, 1, 0},
      {{"01"}, def, 1, 0},
      {{"+1"}, def, 1, 0},
      {{"0"}, def, 0, 1},
      {{"-3"}, def, -3, 1},
      {{"abc"}, def, 1, 0},
      {{"5x"}, def, 1, 0},
      {{"$A"}, def, 10, 1},
      {{" 7"}, def, 7, 1},
      {{"7 "}, def, 1, 0},
      {{""}, def, 1, 0},
      {{"2", "pages/intro.ini"}, Native("/d/Intro/pages/intro.ini"), 2, 1},
      {{"3", Native("/srv/other.ini")}, Native("/srv/other.ini"), 3, 1},
      {{"x", "intro.ini"}, Native("/d/Intro/intro.ini"), 1, 0},
      {{"1", "intro.ini"}, Native("/d/Intro/intro.ini"), 1, 0},
      {{"2", ""}, "", 2, 1},  // a name that cannot be expanded: no page file
      {{"2", Native("/srv/x.ini"), "anything"}, "", 1, 0},
      {{"2", Native("/srv/with"), "blank.ini"}, "", 1, 0},
  };
  for (const auto& c : cases) {
    const brv::CommandLine got = brv::ReadCommandLine(c.args, cwd);
    std::string shown;
    for (const auto& a : c.args) shown += "[" + a + "]";
    EXPECT_EQ(got.PageFileName, c.pageFile) << shown;
    EXPECT_EQ(got.StartPage, c.startPage) << shown;
    EXPECT_EQ(got.ReturnPage, c.returnPage) << shown;
  }
}

// An option counts only as the one word; beside another word it is a start
// page that is no number, as every other word.
TEST(ReadOption, OnlyTheSoleWordIsAnOption) {
  using brv::Option;
  const struct {
    std::vector<std::string> args;
    Option option;
  } cases[] = {
      {{"--wanted"}, Option::Wanted},
      {{"--running"}, Option::Running},
      {{"--help"}, Option::Help},
      {{"--version"}, Option::Version},
      {{}, Option::None},
      {{"--wanted", "x.ini"}, Option::None},
      {{"1", "--running"}, Option::None},
      {{"--running", "--running"}, Option::None},
      {{"--Wanted"}, Option::None},
      {{"-wanted"}, Option::None},
      {{"--wanted="}, Option::None},
      {{"--wanted "}, Option::None},
      {{"--want"}, Option::None},
  };
  for (const auto& c : cases) EXPECT_EQ(brv::ReadOption(c.args), c.option) << testing::PrintToString(c.args);
  // Beside another word: start page 1 (not a number) of the page file named.
  const brv::CommandLine line = brv::ReadCommandLine({"--wanted", "x.ini"}, Native("/d"));
  EXPECT_EQ(line.PageFileName, Native("/d/x.ini"));
  EXPECT_EQ(line.StartPage, 1);
  EXPECT_EQ(line.ReturnPage, 0);
}

TEST(ReadCommandLine, LongPathsAreCutTo255Bytes) {
  const std::string folder = Native("/w/");
#ifndef _WIN32
  // On Windows a full path over the system's limit is none at all
  // (tests/windows/cmdline_win_test.cpp).
  const std::string longName(300, 'a');  // one word longer than 255 is taken whole
  const brv::CommandLine got = brv::ReadCommandLine({"2", longName}, "/w");
  const std::string full = "/w/" + longName;
  EXPECT_EQ(got.PageFileName, full.substr(0, 255));
#endif

  const std::string exact(255 - folder.size(), 'b');
  EXPECT_EQ(brv::ReadCommandLine({"2", exact}, Native("/w")).PageFileName, folder + exact);
  EXPECT_EQ(brv::ReadCommandLine({"2", exact + "c"}, Native("/w")).PageFileName, folder + exact);
}

TEST(ReadCommandLine, NoCurrentFolderMeansNoPageFile) {
  EXPECT_EQ(brv::ReadCommandLine({}, "").PageFileName, "");
  EXPECT_EQ(brv::ReadCommandLine({"2", Native("/abs.ini")}, "").PageFileName, Native("/abs.ini"));
}

// On Windows: tests/windows/cmdline_win_test.cpp, a drive and a colon.
#ifndef _WIN32
TEST(CurrentDirectory, IsTheProcessFolder) {
  const std::string cwd = brv::CurrentDirectory();
  ASSERT_FALSE(cwd.empty());
  EXPECT_EQ(cwd.front(), '/');
  EXPECT_EQ(brv::FullPath(".", cwd), brv::FullPath(cwd, "/"));
}
#endif

}  // namespace
