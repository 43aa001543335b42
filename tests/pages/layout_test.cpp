/*
 * Runs pages of an ini file through IntroForm and checks the resulting view: where lines and
 * pictures land, which buttons are on, and how high the window becomes. Each test writes real
 * files to a temporary folder, while the fake window supplies text and picture sizes and records
 * the calls made to it. The form must go through FormCreate before FormShow; after that, clicks or
 * ShowPage change the page and the view is read back. The expected numbers share one geometry: a
 * 12 pixel margin at each side, the first row at 62, 4 pixels after each row that takes room, and
 * 20 + 39 below the last.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fake_window.h"
#include "form.h"

namespace brv {
namespace {

using testing::FakeWindow;
using testing::TempDir;

// Gives each test its own folder, window and form, so no page, picture size or recorded call
// carries over from one test to another.
class LayoutTest : public ::testing::Test {
 protected:
  // Writes the page file and shows `page` first, as a start with that argument does.
  void Start(const std::string& ini, int page = 1) {
    // The path is kept because some tests delete the page file later to see what the next page
    // change does.
    pageFile = dir.write("pages.ini", ini);
    // Start never writes Brivant.ini, so the form starts without a saved setting and the check box
    // is set to unchecked. That is the "SetDontShowChecked 0" in the recorded calls.
    form.FormCreate({{std::to_string(page), pageFile}, "/", dir.file("Brivant.ini")});
    form.FormShow();
  }
  // A picture file the fake reads as w x h.
  std::string Picture(const std::string& name, int w, int h) {
    // The file is empty but has to exist, since a picture whose file is missing is laid out as if
    // none were named. Its size comes from the table entry under the same path.
    const std::string p = dir.write(name, "");
    window.pictures[p] = {w, h};
    return p;
  }
  // Takes the number used in the page file, so Line(1) is L1 at index 0. Valid numbers are 1 to
  // 10.
  const LineView& Line(int i) const { return form.view().Lines[i - 1]; }
  const PictureView& Pic(int i) const { return form.view().Pictures[i - 1]; }

  // The order of these members matters: form is built on window, so window has to be constructed
  // before it and destroyed after it. The folder comes first and so outlives both.
  TempDir dir;
  FakeWindow window;
  IntroForm form{window};
  std::string pageFile;
};

// One page with a centred line, a centred picture in a row of its own, and a link beside a left
// picture, which covers the three basic placements.
TEST_F(LayoutTest, WorkedExample) {
  // Forced sizes replace the measured ones; by its 7 pixel characters "Welcome" would be only 7 *
  // 7 + 2 = 51 wide. The broken lines still come from the model window.
  window.boxes["Welcome"] = {178, 18};
  window.boxes["Next part"] = {80, 18};
  const std::string logo = Picture("logo.bmp", 200, 100);
  const std::string hand = Picture("hand.bmp", 64, 64);
  Start("[P1]\nTitle=Getting started\nL1=C,Welcome\nL2=\nB2=" + logo + "\nL3=@4,Next part\nB3=L," + hand +
        "\n");

  const PageView& v = form.view();
  EXPECT_EQ(v.PageNumberText, "- 1 -");
  EXPECT_EQ(v.TitleText, "Getting started");
  EXPECT_TRUE(v.TitleVisible);
  EXPECT_TRUE(v.NextEnabled);
  EXPECT_FALSE(v.BackEnabled);
  EXPECT_TRUE(v.DontShowVisible);
  EXPECT_EQ(form.fields().NextPage, 2);
  EXPECT_EQ(form.fields().BackPage, 0);

  EXPECT_TRUE(Line(1).Visible);
  EXPECT_EQ(Line(1).Text, "Welcome");
  // Centred in the 525 available: 12 + (525 - 178) / 2 = 12 + 173 = 185, the half pixel dropped.
  EXPECT_EQ(Line(1).Left, 185);
  EXPECT_EQ(Line(1).Top, 62);
  EXPECT_EQ(Line(1).Width, 178);
  EXPECT_EQ(Line(1).Height, 18);
  EXPECT_EQ(Line(1).Style, LineStyle::Bold);
  EXPECT_EQ(Line(1).Color, LineColour::Black);
  EXPECT_EQ(Line(1).Cursor, crDefault);

  EXPECT_FALSE(Line(2).Visible);
  EXPECT_TRUE(Pic(2).Visible);
  // Centred like text: 12 + (525 - 200) / 2 = 174. The empty L2 takes no room, so the picture's
  // top is just 62 + 18 + 4 = 84.
  EXPECT_EQ(Pic(2).Left, 174);
  EXPECT_EQ(Pic(2).Top, 84);
  EXPECT_EQ(Pic(2).Width, 200);
  EXPECT_EQ(Pic(2).Height, 100);

  EXPECT_TRUE(Pic(3).Visible);
  EXPECT_EQ(Pic(3).Left, 12);
  // The row above ends at 84 + 100 + 4 = 188. The picture and its line share this top.
  EXPECT_EQ(Pic(3).Top, 188);
  EXPECT_TRUE(Line(3).Visible);
  EXPECT_EQ(Line(3).Text, "Next part");
  // Text starts 6 pixels right of the picture: 12 + 64 + 6 = 82.
  EXPECT_EQ(Line(3).Left, 82);
  EXPECT_EQ(Line(3).Top, 188);
  EXPECT_EQ(Line(3).Link, 4);
  EXPECT_EQ(Line(3).Style, LineStyle::BoldUnderline);
  EXPECT_EQ(Line(3).Color, LineColour::Blue);
  EXPECT_EQ(Line(3).Cursor, crHandPoint);

  for (int i = 4; i <= 10; ++i) {
    EXPECT_FALSE(Line(i).Visible) << i;
    EXPECT_FALSE(Pic(i).Visible) << i;
  }
  EXPECT_FALSE(Pic(1).Visible);
  // Need 256 + 20 + 39 = 315 is below the default height.
  EXPECT_EQ(v.WindowHeight, 540);

  // The available widths: W - 24 for line 1, W - 82 - 12 beside the picture.
  std::vector<std::pair<std::string, int>> widths;
  for (const auto& m : window.measured) widths.emplace_back(m.text, m.width);
  EXPECT_EQ(widths[0], (std::pair<std::string, int>{"Welcome", 525}));
  // Index 2, not 1, because the empty L2 is measured too. The same holds for the style check
  // below.
  EXPECT_EQ(widths[2], (std::pair<std::string, int>{"Next part", 455}));
  EXPECT_EQ(window.measured[2].style, LineStyle::BoldUnderline);
  // Only slots that name a picture are read, each under its own number, so B1 is absent here.
  EXPECT_EQ(window.reads, (std::vector<std::pair<int, std::string>>{{2, logo}, {3, hand}}));

  // A page shown in full is presented once, and Close and Print are repainted after that.
  EXPECT_EQ(window.calls,
            (std::vector<std::string>{"SetDontShowChecked 0", "Present", "RedrawCloseAndPrint"}));
  EXPECT_EQ(window.presented.back().Lines[2].Left, 82);
  // The window draws the lines the core broke.
  ASSERT_EQ(Line(1).Lines.size(), 1u);
  EXPECT_EQ(Line(1).Lines[0].runs[0].text, U"Welcome");
}

// With the page file gone, lines, pictures, title and both targets are cleared, while the page
// number, the check box and the window height stay as the last page left them.
TEST_F(LayoutTest, MissingPageFileHidesEverythingAndKeepsTheRest) {
  const std::string tall = Picture("tall.bmp", 10, 700);
  Start("[P1]\nTitle=First\nNext=0\nL1=Hello\nB2=" + tall + "\n");
  const int tallHeight = 62 + 18 + 4 + 700 + 4 + 20 + 39;
  ASSERT_EQ(form.view().WindowHeight, tallHeight);
  ASSERT_TRUE(form.view().DontShowVisible);
  window.calls.clear();

  std::filesystem::remove(pageFile);
  form.BackClick();  // Back 0: nothing
  form.ShowPage(2);

  const PageView& v = form.view();
  EXPECT_EQ(v.PageNumberText, "- 1 -");
  EXPECT_EQ(v.TitleText, "");
  EXPECT_TRUE(v.TitleVisible);
  EXPECT_FALSE(v.NextEnabled);
  EXPECT_FALSE(v.BackEnabled);
  EXPECT_TRUE(v.DontShowVisible);
  EXPECT_EQ(v.WindowHeight, tallHeight);
  EXPECT_EQ(form.fields().NextPage, 0);
  EXPECT_EQ(form.fields().BackPage, 0);
  for (int i = 1; i <= 10; ++i) {
    EXPECT_FALSE(Line(i).Visible) << i;
    EXPECT_FALSE(Pic(i).Visible) << i;
  }
  // BackClick releases its button even though target 0 leads nowhere. The failed page change still
  // presents the emptied view, but does not repaint Close and Print.
  EXPECT_EQ(window.calls, (std::vector<std::string>{"Release Back", "Present"}));
}

TEST_F(LayoutTest, MissingPageFileAtFirstShowKeepsTheWindowsOwnHeight) {
  form.FormCreate({{"3", dir.file("none.ini")}, "/", dir.file("Brivant.ini")});
  // Set between FormCreate and FormShow on purpose: the default height is expected to be the
  // window's height at the time of showing, 480.
  window.windowHeight = 480;
  form.FormShow();
  EXPECT_EQ(form.fields().DefaultHeight, 480);
  EXPECT_EQ(form.view().WindowHeight, 480);
  EXPECT_EQ(form.view().PageNumberText, "");  // the window keeps its description's text
  EXPECT_EQ(window.calls, (std::vector<std::string>{"SetDontShowChecked 0", "Present"}));
}

// Without a Next or Back key the targets are the page's neighbours, page + 1 and page - 1. A
// button is on only for a target above 0, and the check box shows when either target is exactly 0.
// Page -1 gives 0 and -2: both buttons off, box shown.
struct TargetCase {
  // Also becomes part of the test's name, so it must be unique in its table and made of letters,
  // digits and underscores.
  const char* name;
  int page;
  std::string ini;
  int next, back;
  bool nextEnabled, backEnabled, dontShow;
};

class TargetTest : public LayoutTest, public ::testing::WithParamInterface<TargetCase> {};

TEST_P(TargetTest, ButtonsAndCheckBox) {
  const TargetCase& c = GetParam();
  Start(c.ini, c.page);
  const PageView& v = form.view();
  EXPECT_EQ(form.fields().NextPage, c.next);
  EXPECT_EQ(form.fields().BackPage, c.back);
  EXPECT_EQ(v.NextEnabled, c.nextEnabled);
  EXPECT_EQ(v.BackEnabled, c.backEnabled);
  EXPECT_EQ(v.DontShowVisible, c.dontShow);
  EXPECT_EQ(v.PageNumberText, "- " + std::to_string(c.page) + " -");
  EXPECT_EQ(v.TitleText, "");
}

// GoogleTest finds this by the argument's type, so it has to stay in the same namespace as the
// struct. Failures then show the case's name instead of its raw bytes.
void PrintTo(const TargetCase& c, std::ostream* os) { *os << c.name; }

INSTANTIATE_TEST_SUITE_P(
    Table, TargetTest,
    ::testing::Values(
        TargetCase{"page1_no_section", 1, "[P9]\n", 2, 0, true, false, true},
        TargetCase{"page5_no_section", 5, "", 6, 4, true, true, false},
        TargetCase{"page2_no_section", 2, "", 3, 1, true, true, false},
        TargetCase{"page0_no_section", 0, "", 1, -1, true, false, false},
        TargetCase{"pageMinus1_no_section", -1, "", 0, -2, false, false, true},
        TargetCase{"next_0_last_page", 3, "[P3]\nNext=0\n", 0, 2, false, true, true},
        TargetCase{"next_minus1_back_3", 3, "[P3]\nNext=-1\nBack=3\n", -1, 3, false, true, false},
        TargetCase{"both_negative", 3, "[P3]\nNext=-1\nBack=-5\n", -1, -5, false, false, false}),
    [](const ::testing::TestParamInfo<TargetCase>& p) { return std::string(p.param.name); });

// What one L1 value turns into. Only a link above 0 gets the blue underlined look and the hand;
// "@-2,Go" keeps its link number but looks plain. A line without text is hidden, yet "@5," still
// carries its link and style.
struct StyleCase {
  const char* name;
  std::string value;
  bool visible;
  std::string text;
  int link;
  LineStyle style;
  LineColour color;
  int cursor;
};

class LineStyleTest : public LayoutTest, public ::testing::WithParamInterface<StyleCase> {};

void PrintTo(const StyleCase& c, std::ostream* os) { *os << c.name; }

// Line 2 follows line 1 directly below it, so line 1's room shows too.
TEST_P(LineStyleTest, StyleAndRoom) {
  const StyleCase& c = GetParam();
  Start("[P1]\nL1=" + c.value + "\nL2=after\n");
  EXPECT_EQ(Line(1).Visible, c.visible);
  EXPECT_EQ(Line(1).Text, c.text);
  EXPECT_EQ(Line(1).Link, c.link);
  EXPECT_EQ(Line(1).Style, c.style);
  EXPECT_EQ(Line(1).Color, c.color);
  EXPECT_EQ(Line(1).Cursor, c.cursor);
  EXPECT_EQ(Line(2).Top, c.visible ? 62 + 18 + 4 : 62);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LineStyleTest,
    ::testing::Values(
        StyleCase{"plain", "Hello", true, "Hello", 0, LineStyle::Bold, LineColour::Black, crDefault},
        StyleCase{"link", "@5,Go", true, "Go", 5, LineStyle::BoldUnderline, LineColour::Blue, crHandPoint},
        StyleCase{"negative_link_looks_plain", "@-2,Go", true, "Go", -2, LineStyle::Bold, LineColour::Black,
                  crDefault},
        StyleCase{"underscore_shows_itself", "_", true, "_", 0, LineStyle::Bold, LineColour::Black,
                  crDefault},
        StyleCase{"blank_line_takes_one_line", "C,_", true, " ", 0, LineStyle::Bold, LineColour::Black,
                  crDefault},
        StyleCase{"link_without_text_hidden", "@5,", false, "", 5, LineStyle::BoldUnderline, LineColour::Blue,
                  crHandPoint},
        StyleCase{"empty_hidden", "", false, "", 0, LineStyle::Bold, LineColour::Black, crDefault}),
    [](const ::testing::TestParamInfo<StyleCase>& p) { return std::string(p.param.name); });

// L2 is present but empty and L3 is not in the file at all; both are skipped, so L4 sits one row
// of 18 + 4 below L1.
TEST_F(LayoutTest, EmptyLinesTakeNoRoom) {
  Start("[P1]\nL1=one\nL2=\nL4=two\n");
  EXPECT_EQ(Line(1).Top, 62);
  EXPECT_EQ(Line(4).Top, 62 + 22);
  EXPECT_FALSE(Line(2).Visible);
  EXPECT_FALSE(Line(3).Visible);
  EXPECT_EQ(form.view().WindowHeight, 540);
}

// A line and its picture in slot 1. A centred picture goes below the text in its own row; a left
// or right one sits beside it and narrows the text's room by its width + 6. With a 64 wide
// picture, 525 - 64 - 6 = 455 remain.
struct PlacementCase {
  const char* name;
  std::string line;     // L1 value
  std::string picture;  // B1 value; "@" stands for the picture file's path, "%" for the test's folder
  int bw, bh;
  // nextTop is where L2 lands. Side by side, the taller of the two sets the row: a 64 high picture
  // gives 62 + 68, a 5 high one 62 + 22 from the text. A side row of height 0 adds no gap either,
  // while a centred picture of height 0 still adds its 4.
  int lineLeft, available, picLeft, picTop, nextTop;
};

class PlacementTest : public LayoutTest, public ::testing::WithParamInterface<PlacementCase> {};

void PrintTo(const PlacementCase& c, std::ostream* os) { *os << c.name; }

TEST_P(PlacementTest, PlacesThePair) {
  const PlacementCase& c = GetParam();
  std::string b = c.picture;
  // The path is known only at run time, so it is filled in here. A case without "@" creates no
  // file.
  if (auto at = b.find('@'); at != std::string::npos) b.replace(at, 1, Picture("pic.bmp", c.bw, c.bh));
  if (auto at = b.find('%'); at != std::string::npos) b.replace(at, 1, dir.file(""));
  Start("[P1]\nL1=" + c.line + "\nB1=" + b + "\nL2=next\n");
  EXPECT_EQ(Line(1).Left, c.lineLeft);
  ASSERT_FALSE(window.measured.empty());
  // The first measurement is L1's even when L1 is empty, so the available width can be checked in
  // those cases too.
  EXPECT_EQ(window.measured[0].width, c.available);
  EXPECT_EQ(Line(1).Room, c.available);  // kept for those who judge the line's fit
  // Looks at the case's own text, not at the filled-in b: only an "@" case names a real file. A
  // missing file or a folder must leave the picture hidden.
  EXPECT_EQ(Pic(1).Visible, c.picture.find('@') != std::string::npos);
  if (Pic(1).Visible) {
    EXPECT_EQ(Pic(1).Left, c.picLeft);
    EXPECT_EQ(Pic(1).Top, c.picTop);
  }
  EXPECT_EQ(Line(2).Top, c.nextTop);
}

// "Hi" measures 16 x 18 with the fake's font.
INSTANTIATE_TEST_SUITE_P(
    Table, PlacementTest,
    ::testing::Values(
        PlacementCase{"center_picture_below_line", "Hi", "@", 100, 50, 12, 525, 224, 84, 84 + 54},
        PlacementCase{"center_aligned_text", "C,Hi", "", 0, 0, 12 + (525 - 16) / 2, 525, 0, 0, 84},
        PlacementCase{"right_aligned_text", "R,Hi", "", 0, 0, 12 + 525 - 16, 525, 0, 0, 84},
        PlacementCase{"wider_than_content", "", "@", 601, 10, 12, 525, -26, 62, 62 + 14},
        PlacementCase{"left_picture_taller", "Hi", "L,@", 64, 64, 82, 455, 12, 62, 62 + 68},
        PlacementCase{"left_picture_lower_than_text", "Hi", "L,@", 30, 5, 48, 489, 12, 62, 62 + 22},
        PlacementCase{"left_missing_file_like_none", "Hi", "L,/no/such/pic.bmp", 0, 0, 12, 525, 0, 0, 84},
        PlacementCase{"left_picture_no_text", "", "L,@", 40, 30, 58, 479, 12, 62, 62 + 34},
        PlacementCase{"right_picture", "R,Hi", "R,@", 64, 64, 12 + 455 - 16, 455, 473, 62, 62 + 68},
        PlacementCase{"right_picture_left_text", "Hi", "r,@", 64, 10, 12, 455, 473, 62, 62 + 22},
        PlacementCase{"zero_size_center", "", "@", 0, 0, 12, 525, 274, 62, 66},
        PlacementCase{"zero_size_left", "Hi", "L,@", 0, 0, 18, 519, 12, 62, 84},
        PlacementCase{"zero_size_left_no_text_no_room", "", "L,@", 0, 0, 18, 519, 12, 62, 62},
        PlacementCase{"picture_path_is_a_folder", "Hi", "L,%", 0, 0, 12, 525, 0, 0, 84}),
    [](const ::testing::TestParamInfo<PlacementCase>& p) { return std::string(p.param.name); });

// Aligning a box wider than its room would give a negative shift: for R, 12 + 525 - 562 = -25. The
// line stays at the left margin instead and runs over on the right.
TEST_F(LayoutTest, OverWideWordIsNotMovedByItsAlignment) {
  const std::string word(80, 'w');  // 560 + 2 with the fake's font, wider than 525
  Start("[P1]\nL1=R," + word + "\nL2=C,x " + word + "\n");
  EXPECT_EQ(Line(1).Width, 562);
  EXPECT_EQ(Line(1).Left, 12);
  EXPECT_EQ(Line(1).Height, 18);
  EXPECT_EQ(Line(2).Left, 12);
  // The long word breaks off after "x", giving two rows of 16 plus 2.
  EXPECT_EQ(Line(2).Height, 2 * 16 + 2);
  EXPECT_EQ(Line(2).Top, 62 + 22);
}

TEST_F(LayoutTest, OnlyTheFirst255CharactersAreShown) {
  const std::string text(300, 'a');
  // Set before Start so that 255 * 7 + 2 = 1787 fits on one row and wrapping cannot hide where the
  // text is cut.
  window.contentWidth = 5000;
  Start("[P1]\nL1=" + text + "\n");
  EXPECT_EQ(Line(1).Text, text);  // the page file's bytes are kept
  ASSERT_EQ(Line(1).Lines.size(), 1u);
  EXPECT_EQ(Line(1).Lines[0].runs[0].text.size(), 255u);
  EXPECT_EQ(Line(1).Width, 255 * 7 + 2);
}

// The backslash is turned into the system's separator only for finding and reading the file; the
// view keeps the path as the page file spells it.
TEST_F(LayoutTest, BackslashPathsAreReadFromDiskAndKeptAsWritten) {
  std::filesystem::create_directory(dir.file("art"));
  const std::string onDisk = Picture("art/logo.bmp", 20, 10);
  const std::string written = dir.file("art\\logo.bmp");
  Start("[P1]\nB4=L," + written + "\n");
  EXPECT_TRUE(Pic(4).Visible);
  EXPECT_EQ(Pic(4).Path, written);
  EXPECT_EQ(window.reads, (std::vector<std::pair<int, std::string>>{{4, onDisk}}));
}

// The height is worked out anew for each page, so it shrinks as well as grows: 725, 675, 540, then
// 1279 for two stacked pictures. It never becomes the new default, which stays 540.
TEST_F(LayoutTest, WindowHeightFollowsTheTallestNeedAboveTheDefault) {
  const std::string p600 = Picture("p600.bmp", 10, 600);
  const std::string p550 = Picture("p550.bmp", 10, 550);
  Start("[P1]\nB1=" + p600 + "\n[P2]\nB1=" + p550 + "\n[P3]\nL1=short\n[P4]\nB1=" + p550 + "\nB2=" + p600 +
        "\n");
  EXPECT_EQ(form.view().WindowHeight, 62 + 604 + 20 + 39);
  form.NextClick();
  EXPECT_EQ(form.view().WindowHeight, 62 + 554 + 20 + 39);
  form.NextClick();
  EXPECT_EQ(form.view().WindowHeight, 540);
  form.NextClick();
  EXPECT_EQ(form.view().WindowHeight, 62 + 554 + 604 + 20 + 39);
  EXPECT_EQ(form.fields().DefaultHeight, 540);
}

// Page 2 fills only slot 3, so anything left over from page 1's slots 1, 7 and 9 or its title
// would show up here.
TEST_F(LayoutTest, NothingOfThePreviousPageStays) {
  const std::string p = Picture("p.bmp", 10, 10);
  Start("[P1]\nTitle=One\nL1=a\nB1=" + p + "\nL7=g\nB9=" + p + "\n[P2]\nL3=c\n");
  ASSERT_TRUE(Line(7).Visible);
  form.NextClick();
  for (int i = 1; i <= 10; ++i) {
    EXPECT_EQ(Line(i).Visible, i == 3) << i;
    EXPECT_FALSE(Pic(i).Visible) << i;
  }
  EXPECT_EQ(form.view().TitleText, "");
  EXPECT_EQ(Line(3).Top, 62);
}

// The picture of slot 2 cannot be read. The error reaches the caller, but the number, title,
// buttons and slot 1 are already in place and are presented; slot 2's line stays hidden with its
// picture, and slot 3 is not reached.
TEST_F(LayoutTest, FailureInTheMiddleOfAPage) {
  const std::string good = Picture("good.bmp", 50, 40);
  const std::string tall = Picture("tall.bmp", 10, 700);
  const std::string bad = dir.write("bad.bmp", "not a bitmap");
  window.badPictures.insert(bad);
  // Page 1 is made taller than the default, 62 + 704 + 59 = 825, so that an unchanged height after
  // the failure can be told from a reset to 540.
  Start("[P1]\nB1=" + tall + "\n[P2]\nTitle=Two\nNext=0\nL1=first\nB1=" + good + "\nL2=second\nB2=" + bad +
        "\nL3=third\nB3=" + good + "\n");
  const int heightBefore = form.view().WindowHeight;
  ASSERT_GT(heightBefore, 540);
  // Page 1's calls are dropped so that the checks below see only what the failing page did.
  window.calls.clear();
  window.presented.clear();

  try {
    form.ShowPage(2);
    FAIL() << "no error";
  } catch (const PictureError& e) {
    EXPECT_NE(std::string(e.what()).find(bad), std::string::npos) << e.what();
  }

  const PageView& v = form.view();
  EXPECT_EQ(v.PageNumberText, "- 2 -");
  EXPECT_EQ(v.TitleText, "Two");
  EXPECT_FALSE(v.NextEnabled);
  EXPECT_TRUE(v.BackEnabled);
  EXPECT_TRUE(v.DontShowVisible);
  EXPECT_EQ(form.fields().NextPage, 0);
  EXPECT_EQ(form.fields().BackPage, 1);
  EXPECT_TRUE(Line(1).Visible);
  EXPECT_TRUE(Pic(1).Visible);
  EXPECT_EQ(Pic(1).Top, 84);
  for (int i = 2; i <= 10; ++i) {
    EXPECT_FALSE(Line(i).Visible) << i;
    EXPECT_FALSE(Pic(i).Visible) << i;
  }
  EXPECT_EQ(v.WindowHeight, heightBefore);
  // Presented as far as placed; Close and Print not repainted.
  EXPECT_EQ(window.calls, (std::vector<std::string>{"Present"}));
  ASSERT_EQ(window.presented.size(), 1u);
  EXPECT_TRUE(window.presented[0].Lines[0].Visible);
  EXPECT_FALSE(window.presented[0].Lines[1].Visible);
}

TEST(IsExistingFile, FilesOnly) {
  TempDir dir;
  const std::string file = dir.write("f.bmp", "");
  std::filesystem::create_directory(dir.file("d"));
  struct Case {
    std::string path;
    bool exists;
  };
  std::vector<Case> cases = {{file, true}, {dir.file("d"), false}, {dir.file("missing"), false}, {"", false}};
#ifndef _WIN32
  // Links are followed: one to a file counts as a file, one whose target is gone does not.
  std::filesystem::create_symlink(file, dir.file("link"));
  std::filesystem::create_symlink(dir.file("gone"), dir.file("dangling"));
  cases.push_back({dir.file("link"), true});
  cases.push_back({dir.file("dangling"), false});
#endif
  for (const auto& c : cases) EXPECT_EQ(IsExistingFile(c.path), c.exists) << c.path;
}

}  // namespace
}  // namespace brv
