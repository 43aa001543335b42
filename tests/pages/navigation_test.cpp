/*
 * Drives an IntroForm through its pages with a fake window and page files in a temporary folder,
 * so no real window is needed. A fixture writes the page file, creates and shows the form, then
 * sends clicks and keys; the tests read the results from the form's view and fields and from the
 * calls the fake recorded. Much of it concerns ReturnPage: after a start on a page other than 1 it
 * holds 1, and the next Next or Back goes there and clears it instead of following the page's own
 * target. The remaining tests cover failed pictures, start-up, window height and saving the
 * setting.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "cmdline.h"
#include "fake_window.h"
#include "form.h"
#include "profile.h"

namespace brv {
namespace {

using testing::FakeWindow;
using testing::TempDir;

// P1 has no Back target and three lines: a link to 7, a plain-looking link to
// -2 and a plain line. P5 links to 7. P7 is a last page.
const char* const kPages =
    "[P1]\nTitle=One\nL1=@7,Seven\nL2=@-2,Minus two\nL3=Plain\n"
    "[P5]\nTitle=Five\nL1=@7,Seven\n"
    "[P7]\nTitle=Seven\nNext=0\n"
    "[P-2]\nTitle=Minus two\n";

class NavigationTest : public ::testing::Test {
 protected:
  // The page file must be written before FormShow, which puts up the first page. Tests that need
  // other page contents, or the state between the two calls, call FormCreate themselves.
  void Start(std::vector<std::string> args) {
    dir.write("BRVIntro.ini", kPages);
    form.FormCreate({std::move(args), dir.file(""), settings});
    form.FormShow();
  }
  // Runs one command by its name; keys are typed characters.
  void Run(const std::string& step) {
    // Whole names are compared first, so "Backspace" is not taken for "Back". After them a leading
    // T means a click on the line with that number, and any other step is typed as its first
    // character.
    if (step == "Next") return form.NextClick();
    if (step == "Back") return form.BackClick();
    if (step == "Close") return form.btnCloseClick();
    if (step[0] == 'T') return form.TxtClick(std::stoi(step.substr(1)));
    char key = step == "Enter" ? 13 : step == "Backspace" ? 8 : step == "Escape" ? 27 : step[0];
    // FormKeyPress takes the key by reference and could change it, so a copy is kept to compare
    // with afterwards.
    const char typed = key;
    form.FormKeyPress(key);
    EXPECT_EQ(key, typed) << "a key must not be consumed";
  }
  std::string Shown() const { return form.view().PageNumberText; }

  // The order of these members matters: settings is a path made by dir, and form is given window,
  // so each must be constructed after the one it uses.
  TempDir dir;
  std::string settings = dir.file("Brivant.ini");
  FakeWindow window;
  IntroForm form{window};
};

struct Step {
  std::string command;
  std::string page;  // PageNumberText after it
  int returnPage;    // ReturnPage after it
};

struct NavCase {
  const char* name;
  std::vector<std::string> args;
  std::string firstPage;
  std::vector<Step> steps;
};

class NavigationSequence : public NavigationTest, public ::testing::WithParamInterface<NavCase> {};

// GoogleTest finds this by argument-dependent lookup, so a failure names the case instead of
// dumping its bytes.
void PrintTo(const NavCase& c, std::ostream* os) { *os << c.name; }

TEST_P(NavigationSequence, ShowsThePages) {
  const NavCase& c = GetParam();
  Start(c.args);
  // Stops here on a wrong first page, since each step starts from the page the one before it left.
  ASSERT_EQ(Shown(), c.firstPage);
  for (const Step& s : c.steps) {
    Run(s.command);
    EXPECT_EQ(Shown(), s.page) << "after " << s.command;
    EXPECT_EQ(form.fields().ReturnPage, s.returnPage) << "after " << s.command;
  }
}

// Where a page gives no target, the neighbouring page is used: Back on 7 shows 6. In
// link_keeps_the_return_pending, T1 on page 5 shows 7 with ReturnPage still 1; Next then shows 1,
// although page 7 has Next=0, and ReturnPage becomes 0. The case names become test names, so they
// must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, NavigationSequence,
    ::testing::Values(
        NavCase{"back_on_5_returns_to_1_then_follows_1",
                {"5"},
                "- 5 -",
                {{"Back", "- 1 -", 0}, {"Back", "- 1 -", 0}}},
        NavCase{"next_on_5_returns_to_1_not_6", {"5"}, "- 5 -", {{"Next", "- 1 -", 0}, {"Next", "- 2 -", 0}}},
        NavCase{"link_keeps_the_return_pending", {"5"}, "- 5 -", {{"T1", "- 7 -", 1}, {"Next", "- 1 -", 0}}},
        NavCase{"enter_returns_even_where_next_is_disabled", {"7"}, "- 7 -", {{"Enter", "- 1 -", 0}}},
        NavCase{"backspace_returns_too", {"7"}, "- 7 -", {{"Backspace", "- 1 -", 0}}},
        NavCase{
            "start_on_1_follows_targets",
            {"1"},
            "- 1 -",
            {{"Next", "- 2 -", 0}, {"Back", "- 1 -", 0}, {"Enter", "- 2 -", 0}, {"Backspace", "- 1 -", 0}}},
        NavCase{"no_argument_follows_targets", {}, "- 1 -", {{"Next", "- 2 -", 0}}},
        NavCase{"keys_do_nothing_for_targets_of_0",
                {"1"},
                "- 1 -",
                {{"Backspace", "- 1 -", 0},
                 {"T1", "- 7 -", 0},
                 {"Enter", "- 7 -", 0},
                 {"Backspace", "- 6 -", 0}}},
        NavCase{"negative_link_is_followed", {"1"}, "- 1 -", {{"T2", "- -2 -", 0}}},
        NavCase{"link_0_and_hidden_lines_do_nothing",
                {"1"},
                "- 1 -",
                {{"T3", "- 1 -", 0}, {"T9", "- 1 -", 0}, {"T0", "- 1 -", 0}, {"T11", "- 1 -", 0}}},
        NavCase{"other_characters_do_nothing",
                {"5"},
                "- 5 -",
                {{"a", "- 5 -", 1}, {"\n", "- 5 -", 1}, {"M", "- 5 -", 1}, {" ", "- 5 -", 1}}},
        NavCase{"start_on_0_returns_to_1",
                {"0"},
                "- 0 -",
                {{"Next", "- 1 -", 0}, {"Next", "- 2 -", 0}, {"Back", "- 1 -", 0}, {"Back", "- 1 -", 0}}}),
    [](const ::testing::TestParamInfo<NavCase>& p) { return std::string(p.param.name); });

// The cases share one form and must stay in this order: the pages run 1, 2, 1, 1, 7, 7, 6, and the
// expected calls depend on the page each command starts from.
TEST_F(NavigationTest, EachCommandReleasesItsButtonFirst) {
  Start({"1"});
  struct Case {
    std::string command;
    std::vector<std::string> calls;
  } cases[] = {
      {"Next", {"Release Next", "Present", "RedrawCloseAndPrint"}},
      {"Back", {"Release Back", "Present", "RedrawCloseAndPrint"}},
      {"Back", {"Release Back"}},                  // on page 1: nothing else happens
      {"T1", {"Present", "RedrawCloseAndPrint"}},  // page 7
      {"Enter", {"Release Next"}},                 // page 7 has no Next
      {"Backspace", {"Release Back", "Present", "RedrawCloseAndPrint"}},
      {"Close", {"Release Close", "CloseWindow"}},
      {"Escape", {"Release Close", "CloseWindow"}},
      {"x", {}},
  };
  for (const Case& c : cases) {
    // Drops what Start or the previous command recorded, so that only this command's calls are
    // compared.
    window.calls.clear();
    Run(c.command);
    EXPECT_EQ(window.calls, c.calls) << c.command;
  }
}

// ReturnPage may be cleared only once the page is up. The page number already reads 1 after the
// failure, so it can't tell whether the return succeeded.
TEST_F(NavigationTest, FailedPageLeavesTheReturnPending) {
  const std::string bad = dir.write("bad.bmp", "junk");
  window.badPictures.insert(bad);
  dir.write("BRVIntro.ini", std::string("[P1]\nB1=") + bad + "\n");
  form.FormCreate({{"5"}, dir.file(""), settings});
  form.FormShow();
  ASSERT_EQ(form.fields().ReturnPage, 1);

  EXPECT_THROW(form.NextClick(), PictureError);
  EXPECT_EQ(form.fields().ReturnPage, 1);
  EXPECT_EQ(Shown(), "- 1 -");
  // A named variable is needed because the key is passed by reference.
  char enter = 13;
  EXPECT_THROW(form.FormKeyPress(enter), PictureError);
  EXPECT_EQ(form.fields().ReturnPage, 1);
  EXPECT_EQ(window.reads.size(), 2u);  // page 1 was tried again

  // Once the picture is fixed the pending return goes through and clears.
  window.badPictures.clear();
  // Back takes the pending return just as Next and Enter do.
  form.BackClick();
  EXPECT_EQ(form.fields().ReturnPage, 0);
  EXPECT_TRUE(form.view().Pictures[0].Visible);
}

// FormShow is left out on purpose, so the fields hold what FormCreate alone sets: a pending return
// to 1, and no targets yet because no page has been read. The relative page file name is resolved
// against the folder passed in, here x, and its "sub/.." is folded away.
TEST_F(NavigationTest, CreateReadsTheSettingFirstThenTheCommandLine) {
  dir.write("Brivant.ini", "[Brivant]\nDontShowIntro=1\n");
  form.FormCreate({{"3", "sub/../pages.ini"}, dir.file("x"), settings});
  EXPECT_EQ(window.calls, (std::vector<std::string>{"SetDontShowChecked 1"}));
  // In the platform's spelling of a full path.
  EXPECT_EQ(form.fields().PageFileName, FullPath(dir.file("x/pages.ini"), "/"));
  EXPECT_EQ(form.fields().StartPage, 3);
  EXPECT_EQ(form.fields().ReturnPage, 1);
  EXPECT_EQ(form.fields().NextPage, 0);
  EXPECT_EQ(form.fields().BackPage, 0);
}

TEST_F(NavigationTest, DefaultHeightIsTheHeightBeforeTheFirstPage) {
  // Set before Start, because the height is recorded during start-up.
  window.windowHeight = 600;
  Start({"1"});
  EXPECT_EQ(form.fields().DefaultHeight, 600);
  window.windowHeight = 900;  // the window grew: the recorded height does not follow
  form.NextClick();
  EXPECT_EQ(form.fields().DefaultHeight, 600);
  EXPECT_EQ(form.view().WindowHeight, 600);
}

TEST_F(NavigationTest, TheSettingIsWrittenOnEveryToggleAndOnlyThen) {
  Start({"1"});
  form.btnCloseClick();
  EXPECT_FALSE(std::filesystem::exists(settings)) << "showing and closing must write nothing";

  // Saved off the caller's thread: what is stored is looked at once it is saved.
  auto stored = [&] {
    EXPECT_TRUE(form.WaitSettingSaved(std::chrono::seconds(10)));
    // The default "(none)" tells a missing entry from a stored "0".
    return GetPrivateProfileString("Brivant", "DontShowIntro", "(none)", 4096, settings);
  };
  form.lDontShowClick();  // the label flips the box from code, then saves
  EXPECT_TRUE(window.dontShowChecked);
  EXPECT_EQ(stored(), "1");
  window.dontShowChecked = false;  // the user toggles the box itself
  form.DontShowChange();
  EXPECT_EQ(stored(), "0");
  // Two flips with no wait between them: the box ends as it began, and the later value must be the
  // one left in the file.
  form.lDontShowClick();
  form.lDontShowClick();
  EXPECT_FALSE(window.dontShowChecked);
  EXPECT_EQ(stored(), "0");
  window.dontShowChecked = true;
  form.DontShowChange();
  EXPECT_EQ(stored(), "1");
}

}  // namespace
}  // namespace brv
