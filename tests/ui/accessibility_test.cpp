// What assistive tools see of the real intro window: roles, names that follow
// the page, states, actions and the keyboard focus order.
#include "accessibility.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <memory>
#include <utility>
#include <vector>

#include "brvhlp.h"
#include "errorreport.h"
#include "fonts.h"
#include "settings.h"
#include "textline.h"

namespace brv {
namespace {

constexpr const char* kLongLine =
    "Projects gather every document, picture and note that belongs to one piece of work, so "
    "nothing gets lost and everything you need stays close at hand for the next time";

class AccessibilityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallFontSubstitutes();
    InstallAccessibility();
    InstallAccessibility();  // a second call must not register the factory twice
    QFile::remove(QString::fromStdString(SettingsFilePath()));
    QImage image(30, 20, QImage::Format_RGB32);
    image.fill(qRgb(0, 128, 0));
    ASSERT_TRUE(image.save(dir_.filePath("logo.bmp"), "BMP"));
    QFile f(dir_.filePath("BRVIntro.ini"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray("[P1]\nTitle=Tips && Tricks\nBack=0\n"
                       "L1=C,Hello &world && more\n"
                       "B1=L,") +
            dir_.filePath("logo.bmp").toUtf8() +
            "\nL2=@3,Read on\n"
            "L3=@-2,Hidden way\n"
            "L4=" +
            kLongLine +
            "\n"
            "L5=a\tb\n"
            "[P2]\nTitle=Second\nL1=Page two\nL2=C,_\nL3=@1,Home\n"
            "[P3]\nTitle=Third\nNext=0\nL1=Third page\n");
    f.close();
  }

  std::unique_ptr<TfrmHelp> open() {
    auto w = std::make_unique<TfrmHelp>(
        std::vector<std::string>{"1", dir_.filePath("BRVIntro.ini").toStdString()});
    w->show();
    EXPECT_TRUE(QTest::qWaitForWindowActive(w.get()));
    return w;
  }

  static QAccessibleInterface* of(QWidget* w, const char* name) {
    QWidget* c = w->findChild<QWidget*>(QString::fromLatin1(name));
    EXPECT_NE(c, nullptr) << name;
    QAccessibleInterface* iface = c != nullptr ? QAccessible::queryAccessibleInterface(c) : nullptr;
    EXPECT_NE(iface, nullptr) << name;
    return iface;
  }

  static QString name(QWidget* w, const char* control) { return of(w, control)->text(QAccessible::Name); }

  // An action returns at once; its command runs from the event loop.
  static void press(QWidget* w, const char* control) {
    QAccessibleInterface* iface = of(w, control);
    ASSERT_NE(iface->actionInterface(), nullptr) << control;
    iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QCoreApplication::processEvents();
  }

  static QString page(const TfrmHelp& w) { return QString::fromStdString(w.form().view().PageNumberText); }

  QTemporaryDir dir_;
};

TEST_F(AccessibilityTest, EveryShownControlHasARoleAndAName) {
  auto w = open();
  QAccessibleInterface* window = QAccessible::queryAccessibleInterface(w.get());
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->text(QAccessible::Name), "Brivant Intro");
  // Walk the whole tree: nothing shown may be anonymous or of no role.
  int seen = 0;
  std::vector<QAccessibleInterface*> todo{window};
  while (!todo.empty()) {
    QAccessibleInterface* iface = todo.back();
    todo.pop_back();
    for (int i = 0; i < iface->childCount(); ++i) todo.push_back(iface->child(i));
    if (iface->state().invisible) continue;
    ++seen;
    EXPECT_FALSE(iface->text(QAccessible::Name).trimmed().isEmpty())
        << iface->object()->objectName().toStdString();
    EXPECT_NE(iface->role(), QAccessible::NoRole) << iface->object()->objectName().toStdString();
    EXPECT_NE(iface->role(), QAccessible::Client) << iface->object()->objectName().toStdString();
  }
  // Window, two panels, page number, title, five lines, a picture, four
  // buttons and the check box, whose name holds its label's text.
  EXPECT_EQ(seen, 16);
}

TEST_F(AccessibilityTest, ButtonsByTheirCaptionsWithEnabledStateAndPress) {
  auto w = open();
  struct Case {
    const char* control;
    const char* name;
    bool enabled;
  };
  for (const Case& c : {Case{"Next", "Next", true}, Case{"Back", "Back", false},
                        Case{"btnPrint", "Print", true}, Case{"btnClose", "Close", true}}) {
    QAccessibleInterface* iface = of(w.get(), c.control);
    EXPECT_EQ(iface->role(), QAccessible::Button) << c.control;
    EXPECT_EQ(iface->text(QAccessible::Name), c.name);
    EXPECT_EQ(iface->state().disabled, !c.enabled) << c.control;
    EXPECT_EQ(iface->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()),
              c.enabled)
        << c.control;
  }
  // Pressing runs the button's command; a disabled button does nothing.
  press(w.get(), "Back");
  EXPECT_EQ(page(*w), "- 1 -");
  press(w.get(), "Next");
  EXPECT_EQ(page(*w), "- 2 -");
  EXPECT_FALSE(of(w.get(), "Back")->state().disabled);
  press(w.get(), "Back");
  EXPECT_EQ(page(*w), "- 1 -");
}

TEST_F(AccessibilityTest, CheckBoxByItsFullLabelWithItsCheckedState) {
  auto w = open();
  const QString settings = QString::fromStdString(SettingsFilePath());
  QAccessibleInterface* box = of(w.get(), "DontShow");
  EXPECT_EQ(box->role(), QAccessible::CheckBox);
  EXPECT_EQ(box->text(QAccessible::Name), "Don't Show This Screen On Startup");
  EXPECT_TRUE(box->state().checkable);
  EXPECT_FALSE(box->state().checked);
  // The label's text is read once, as part of the check box's name.
  QAccessibleInterface* bar = of(w.get(), "BotPanel");
  for (int i = 0; i < bar->childCount(); ++i) {
    EXPECT_NE(bar->child(i)->object()->objectName(), "lDontShow");
  }
  EXPECT_EQ(bar->indexOfChild(of(w.get(), "lDontShow")), -1);

  // A toggle from an assistive tool is the user's: shown and stored, once
  // the call has returned.
  box->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
  EXPECT_FALSE(w->DontShowChecked());
  QCoreApplication::processEvents();
  EXPECT_TRUE(box->state().checked);
  EXPECT_TRUE(w->DontShowChecked());
  ASSERT_TRUE(w->form().WaitSettingSaved(std::chrono::seconds(10)));
  EXPECT_TRUE(LoadDontShowIntro(settings.toStdString()));

  // Set from code (as the label's click does first): the state follows.
  w->SetDontShowChecked(false);
  EXPECT_FALSE(box->state().checked);

  // Page 2 hides the box: it is invisible and offers no toggle.
  press(w.get(), "Next");
  EXPECT_TRUE(box->state().invisible);
  EXPECT_FALSE(box->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));
  box->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
  QCoreApplication::processEvents();
  EXPECT_FALSE(w->DontShowChecked());
  ASSERT_TRUE(w->form().WaitSettingSaved(std::chrono::seconds(10)));
  EXPECT_TRUE(LoadDontShowIntro(settings.toStdString()));  // still the last user toggle
}

TEST_F(AccessibilityTest, LinesAreParagraphsOrLinksNamedByTheirShownText) {
  auto w = open();
  struct Case {
    const char* control;
    QAccessible::Role role;
    QString name;
    QString description;
  };
  const Case cases[] = {
      {"T1", QAccessible::Paragraph, QStringLiteral("Hello world & more"), {}},  // prefixes taken out
      {"T2", QAccessible::Link, QStringLiteral("Read on"), QStringLiteral("Go to page 3")},
      {"T3", QAccessible::Paragraph, QStringLiteral("Hidden way"), {}},  // a negative link looks plain
      {"T4",
       QAccessible::Paragraph,
       QString::fromLatin1(kLongLine),
       {}},  // the whole text, not one broken line
      {"T5", QAccessible::Paragraph, QStringLiteral("a\tb"), {}},
  };
  for (const Case& c : cases) {
    QAccessibleInterface* iface = of(w.get(), c.control);
    EXPECT_EQ(iface->role(), c.role) << c.control;
    EXPECT_EQ(iface->text(QAccessible::Name), c.name) << c.control;
    EXPECT_EQ(iface->text(QAccessible::Description), c.description) << c.control;
    EXPECT_EQ(iface->state().linked, c.role == QAccessible::Link) << c.control;
  }
  ASSERT_GT(w->findChild<TextLine*>("T4")->brokenLines().size(), 1u);  // the long line did wrap
  EXPECT_TRUE(of(w.get(), "T6")->state().invisible);

  // The title as the page's heading, the page number in words.
  EXPECT_EQ(of(w.get(), "Title")->role(), QAccessible::Heading);
  EXPECT_EQ(name(w.get(), "Title"), "Tips & Tricks");
  EXPECT_EQ(of(w.get(), "PageNum")->role(), QAccessible::Paragraph);
  EXPECT_EQ(name(w.get(), "PageNum"), "Page 1 of the tour");
  // The picture as a graphic named by its file.
  EXPECT_EQ(of(w.get(), "B1")->role(), QAccessible::Graphic);
  EXPECT_EQ(name(w.get(), "B1"), "logo");

  // Following the link shows its page; the names follow the new page.
  press(w.get(), "T2");
  EXPECT_EQ(page(*w), "- 3 -");
  EXPECT_EQ(name(w.get(), "T1"), "Third page");
  EXPECT_EQ(of(w.get(), "T1")->role(), QAccessible::Paragraph);
  EXPECT_EQ(name(w.get(), "Title"), "Third");
  EXPECT_EQ(name(w.get(), "PageNum"), "Page 3 of the tour");
  EXPECT_TRUE(of(w.get(), "T2")->state().invisible);
  EXPECT_TRUE(of(w.get(), "B1")->state().invisible);
}

// A picture is named after the file each page shows in it, whichever box
// showed what before.
TEST_F(AccessibilityTest, PicturesAreNamedAfterTheFileTheyShowNow) {
  QImage image(30, 20, QImage::Format_RGB32);
  image.fill(qRgb(0, 0, 128));
  ASSERT_TRUE(image.save(dir_.filePath("other.bmp"), "BMP"));
  const QByteArray logo = dir_.filePath("logo.bmp").toUtf8();
  const QByteArray other = dir_.filePath("other.bmp").toUtf8();
  QFile f(dir_.filePath("BRVIntro.ini"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write("[P1]\nNext=2\nB1=" + logo + "\nB2=" + other + "\n[P2]\nNext=3\nB1=R," + other + "\nB2=" + logo +
          "\n[P3]\nNext=4\nB1=" + logo + "\nB2=" + dir_.filePath("missing.bmp").toUtf8() +
          "\n[P4]\nNext=1\nB2=" + logo + "\n");
  f.close();
  auto w = open();
  const char* expected[][2] = {
      {"logo", "other"}, {"other", "logo"}, {"logo", nullptr}, {nullptr, "logo"}, {"logo", "other"}};
  for (const auto& names : expected) {
    SCOPED_TRACE(page(*w).toStdString());
    for (int box = 0; box < 2; ++box) {
      const char* control = box == 0 ? "B1" : "B2";
      EXPECT_EQ(of(w.get(), control)->state().invisible, names[box] == nullptr) << control;
      if (names[box] != nullptr) {
        EXPECT_EQ(name(w.get(), control), QString::fromLatin1(names[box])) << control;
      }
    }
    w->NextClick();
  }
}

// The page pane's description is the page read whole, in order: what a
// screen reader says after the pane's name when a new page takes the focus.
TEST_F(AccessibilityTest, PagePaneDescriptionReadsThePageInOrderWithLinksSaid) {
  QFile f(dir_.filePath("BRVIntro.ini"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(
      "[P1]\nTitle=Read me\nBack=0\nL1=C,Welcome!\nL2=C,_\nL3=@2,1.  Next topic\nL4=R,Short\n"
      "L5=Ends with a colon:\nL6=&Last\nL7=@-4,Looks plain\n"
      "[P2]\nTitle=Two\n[P-4]\nTitle=Minus\nL1=Only line\n");
  f.close();
  auto w = open();
  EXPECT_EQ(name(w.get(), "TopPanel"), "Read me");
  EXPECT_EQ(of(w.get(), "TopPanel")->text(QAccessible::Description),
            "Page 1 of the tour. Welcome! link, 1.  Next topic. Short. Ends with a colon: Last. Looks plain");
  // The bar has no text of its own to read.
  EXPECT_EQ(of(w.get(), "BotPanel")->text(QAccessible::Description), "");
  // A page with no lines reads its number; the reading follows the page.
  press(w.get(), "T3");
  EXPECT_EQ(of(w.get(), "TopPanel")->text(QAccessible::Description), "Page 2 of the tour");
  press(w.get(), "Back");
  QTest::mouseClick(w->findChild<QWidget*>("T7"), Qt::LeftButton);
  EXPECT_EQ(page(*w), "- -4 -");
  EXPECT_EQ(of(w.get(), "TopPanel")->text(QAccessible::Description), "Page -4 of the tour. Only line");
}

TEST_F(AccessibilityTest, FocusFollowsTheTabOrder) {
  auto w = open();
  QWidget* top = w->findChild<QWidget*>("TopPanel");
  QWidget* box = w->findChild<QWidget*>("DontShow");
  QWidget* link = w->findChild<QWidget*>("T2");
  QWidget* print = w->findChild<QWidget*>("btnPrint");
  QWidget* back = w->findChild<QWidget*>("Back");
  QWidget* next = w->findChild<QWidget*>("Next");
  QWidget* close = w->findChild<QWidget*>("btnClose");
  // Tab walks the page's pane, its links in page order (a line styled as
  // plain text is none, whatever its target), the check box, the enabled
  // buttons in the order they stand in (page 1 disables Back), and back;
  // Shift+Tab the other way round.
  auto walk = [&](Qt::KeyboardModifiers modifiers, int steps) {
    std::vector<QWidget*> seen{QApplication::focusWidget()};
    for (int i = 0; i < steps; ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, modifiers);
      seen.push_back(QApplication::focusWidget());
    }
    return seen;
  };
  EXPECT_EQ(QApplication::focusWidget(), top);
  EXPECT_TRUE(of(w.get(), "TopPanel")->state().focused);
  EXPECT_EQ(walk(Qt::NoModifier, 6), (std::vector<QWidget*>{top, link, box, print, next, close, top}));
  EXPECT_EQ(walk(Qt::ShiftModifier, 6), (std::vector<QWidget*>{top, close, next, print, box, link, top}));

  // What a screen reader is told of the focused link.
  QTest::keyClick(top, Qt::Key_Tab);
  EXPECT_TRUE(of(w.get(), "T2")->state().focusable);
  EXPECT_TRUE(of(w.get(), "T2")->state().focused);
  EXPECT_FALSE(of(w.get(), "TopPanel")->state().focused);
  EXPECT_FALSE(of(w.get(), "T3")->state().focusable);
  QTest::keyClick(link, Qt::Key_Tab);
  EXPECT_TRUE(of(w.get(), "DontShow")->state().focused);
  QTest::keyClick(box, Qt::Key_Tab);
  EXPECT_TRUE(of(w.get(), "btnPrint")->state().focusable);
  EXPECT_TRUE(of(w.get(), "btnPrint")->state().focused);

  // Page 2 hides the box, enables Back and has one link, its third line.
  press(w.get(), "Next");
  EXPECT_EQ(QApplication::focusWidget(), top);
  EXPECT_EQ(walk(Qt::NoModifier, 6),
            (std::vector<QWidget*>{top, w->findChild<QWidget*>("T3"), print, back, next, close, top}));

  // A page that hides the focused check box takes the focus to its pane,
  // not on to the next control.
  press(w.get(), "Back");
  QTest::keyClick(top, Qt::Key_Tab);
  QTest::keyClick(link, Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), box);
  QTest::keyClick(box, Qt::Key_Return);
  EXPECT_EQ(page(*w), "- 2 -");
  EXPECT_EQ(QApplication::focusWidget(), top);
}

TEST_F(AccessibilityTest, ActionsReturnBeforeTheirCommandRuns) {
  auto w = open();
  QAccessibleActionInterface* next = of(w.get(), "Next")->actionInterface();
  next->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(page(*w), "- 1 -");
  QCoreApplication::processEvents();
  EXPECT_EQ(page(*w), "- 2 -");
}

// A message box blocks the window for the tool as it does for the mouse: a
// press that arrives under it is dropped, not run once the box is closed.
TEST_F(AccessibilityTest, ActionsUnderAMessageBoxAreDropped) {
  auto w = open();
  QString pageUnderBox;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    of(w.get(), "Next")->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QCoreApplication::processEvents();
    pageUnderBox = page(*w);
    box->button(QMessageBox::Ok)->click();
  });
  ShowErrorReport(w.get(), QStringLiteral("no bitmap"));
  QCoreApplication::processEvents();
  EXPECT_EQ(pageUnderBox, "- 1 -");
  EXPECT_EQ(page(*w), "- 1 -");
  press(w.get(), "Next");  // and a press without a box runs
  EXPECT_EQ(page(*w), "- 2 -");
}

TEST_F(AccessibilityTest, PanesOfferWhatIsThereToReadAndThePageIsNamedByItsTitle) {
  auto w = open();
  auto offered = [&](const char* panel) {
    QStringList names;
    QAccessibleInterface* iface = of(w.get(), panel);
    for (int i = 0; i < iface->childCount(); ++i) {
      QAccessibleInterface* c = iface->child(i);
      names << c->object()->objectName();
      EXPECT_EQ(iface->indexOfChild(c), i) << panel;
      EXPECT_EQ(c->parent()->object(), iface->object()) << panel;
    }
    return names;
  };
  EXPECT_EQ(name(w.get(), "TopPanel"), "Tips & Tricks");
  EXPECT_EQ(name(w.get(), "BotPanel"), "Buttons");
  EXPECT_EQ(offered("TopPanel"), QStringList({"PageNum", "Title", "T1", "T2", "T3", "T4", "T5", "B1"}));
  EXPECT_EQ(offered("BotPanel"), QStringList({"DontShow", "btnPrint", "Back", "Next", "btnClose"}));
  EXPECT_EQ(of(w.get(), "TopPanel")->indexOfChild(of(w.get(), "T6")), -1);  // hidden

  // Page 2: its blank line is not offered, the check box is hidden.
  press(w.get(), "Next");
  EXPECT_EQ(name(w.get(), "TopPanel"), "Second");
  ASSERT_TRUE(w->findChild<QWidget*>("T2")->isVisible());
  EXPECT_EQ(offered("TopPanel"), QStringList({"PageNum", "Title", "T1", "T3"}));
  EXPECT_EQ(offered("BotPanel"), QStringList({"btnPrint", "Back", "Next", "btnClose"}));
}

TEST_F(AccessibilityTest, LinesOfferTheirTextByCharacterAndWord) {
  auto w = open();
  auto* long_line = w->findChild<TextLine*>("T4");
  QAccessibleTextInterface* text = of(w.get(), "T4")->textInterface();
  ASSERT_NE(text, nullptr);
  const QString all = QString::fromLatin1(kLongLine);
  ASSERT_EQ(text->characterCount(), all.size());
  EXPECT_EQ(text->text(0, -1), all);
  EXPECT_EQ(text->text(9, 15), "gather");
  int start = 0;
  int end = 0;
  EXPECT_EQ(text->textAtOffset(11, QAccessible::WordBoundary, &start, &end).trimmed(), "gather");
  EXPECT_EQ(start, 9);

  // Every character lies inside the line, on the broken line it was drawn
  // on, and the point at its centre gives its offset back. Offsets past
  // either end have no place.
  const QRect box(long_line->mapToGlobal(QPoint(0, 0)), long_line->size());
  const int firstBreak = static_cast<int>(long_line->brokenLines()[0].runs[0].text.size());
  for (int i : {0, 1, firstBreak - 1, firstBreak + 1, static_cast<int>(all.size()) - 1}) {
    const QRect r = text->characterRect(i);
    EXPECT_TRUE(box.contains(r)) << i;
    EXPECT_GT(r.width(), 0) << i;
    EXPECT_EQ(r.top() > box.top() + r.height(), i > firstBreak) << i;
    EXPECT_EQ(text->offsetAtPoint(r.center()), i) << i;
  }
  EXPECT_EQ(text->characterRect(firstBreak), QRect());  // the break's blank is not drawn
  EXPECT_EQ(text->characterRect(-1), QRect());
  EXPECT_EQ(text->characterRect(static_cast<int>(all.size())), QRect());
  EXPECT_EQ(text->offsetAtPoint(box.bottomRight() + QPoint(5, 5)), -1);

  // A tab between two stretches is in the text but not drawn.
  QAccessibleTextInterface* tabbed = of(w.get(), "T5")->textInterface();
  EXPECT_EQ(tabbed->text(0, -1), "a\tb");
  EXPECT_LT(tabbed->characterRect(0).right(), tabbed->characterRect(2).left());
  EXPECT_EQ(tabbed->characterRect(1), QRect());
}

// A screen reader reads the error box's text with the OK button, which has
// the focus, however the box was opened; the text shows as it was given.
TEST_F(AccessibilityTest, ErrorReportTextLabelsItsButton) {
  auto w = open();
  const QString message = QStringLiteral("Tips & <b>tricks</b>.bmp is no bitmap");
  QString relation, shown, name;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    QAbstractButton* ok = box->button(QMessageBox::Ok);
    ASSERT_NE(ok, nullptr);
    for (const auto& [iface, kind] : QAccessible::queryAccessibleInterface(ok)->relations(QAccessible::Label))
      relation += iface->text(QAccessible::Name);
    auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    ASSERT_NE(label, nullptr);
    name = QAccessible::queryAccessibleInterface(label)->text(QAccessible::Name);
    // Plain text, with "&" doubled for the label's buddy: one "&" shows.
    shown = label->textFormat() == Qt::PlainText
                ? label->text().replace(QStringLiteral("&&"), QStringLiteral("&"))
                : QStringLiteral("markup");
    EXPECT_EQ(label->buddy(), ok);
    // The button still is one: pressing it from the tool closes the box.
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(ok);
    EXPECT_EQ(iface->role(), QAccessible::Button);
    EXPECT_EQ(iface->text(QAccessible::Name), "OK");
    ASSERT_NE(iface->actionInterface(), nullptr);
    iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  });
  ShowErrorReport(w.get(), message);  // returns once the press closed the box
  EXPECT_EQ(relation, message + QLatin1Char('.'));
  EXPECT_EQ(name, message + QLatin1Char('.'));
  EXPECT_EQ(shown, message + QLatin1Char('.'));  // shown as typed, never as markup
}

TEST(PictureName, FileNameWithoutFolderOrExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"logo.bmp", "logo"}, {"art\\logo.bmp", "logo"}, {"/srv/art/gear.BMP", "gear"}, {"a.b\\c", "c"},
      {"noext", "noext"},   {".bmp", ".bmp"},          {"art/", "Picture"},           {"", "Picture"},
  };
  for (const auto& [path, expected] : cases)
    EXPECT_EQ(PictureName(path), QString::fromLatin1(expected)) << path;
}

}  // namespace
}  // namespace brv
