// The real intro window on the offscreen platform, driven by mouse and keys.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAccessible>
#include <QApplication>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPalette>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <chrono>
#include <functional>
#include <map>
#include <string_view>
#include <tuple>

#include "accessibility.h"
#include "brvhlp.h"
#include "checkbox.h"
#include "fonts.h"
#include "imagebutton.h"
#include "markmeasure.h"
#include "modelwindow.h"
#include "picturebox.h"
#include "picturecache.h"
#include "settings.h"
#include "textline.h"
#include "tiledpanel.h"
#include "translation.h"

namespace brv {
namespace {

void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

// A 24-bit bitmap: a frame of `frame` colour around a `fill` centre.
void WriteFramedBmp(const QString& path, int w, int h, QRgb frame, QRgb fill) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(frame);
  for (int y = 2; y < h - 2; ++y)
    for (int x = 2; x < w - 2; ++x) image.setPixel(x, y, fill);
  // Written by hand, as 24-bit rows bottom up: saving through Qt would load
  // its image plugins into the test process.
  const int row = (w * 3 + 3) / 4 * 4;
  QByteArray bmp;
  QDataStream out(&bmp, QIODevice::WriteOnly);
  out.setByteOrder(QDataStream::LittleEndian);
  out.writeRawData("BM", 2);
  out << quint32(54 + row * h) << quint32(0) << quint32(54) << quint32(40) << qint32(w) << qint32(h)
      << quint16(1) << quint16(24) << quint32(0) << quint32(row * h) << qint32(2835) << qint32(2835)
      << quint32(0) << quint32(0);
  for (int y = h - 1; y >= 0; --y) {
    for (int x = 0; x < w; ++x) {
      const QRgb p = image.pixel(x, y);
      out << quint8(qBlue(p)) << quint8(qGreen(p)) << quint8(qRed(p));
    }
    for (int pad = w * 3; pad < row; ++pad) out << quint8(0);
  }
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  ASSERT_EQ(file.write(bmp), bmp.size());
}

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallFontSubstitutes();
    QFile::remove(QString::fromStdString(SettingsFilePath()));
    pic_ = dir_.filePath("pic.bmp");
    WriteFramedBmp(pic_, 60, 40, qRgb(255, 255, 255), qRgb(200, 0, 0));
    WriteFile(dir_.filePath("broken.bmp"), "BM this is not a bitmap at all");
    const QByteArray pic = pic_.toUtf8();
    WriteFile(pages(), "[P1]\nTitle=Welcome\nBack=0\nL1=C,Hello\nB1=" + pic +
                           "\nL2=@3,Go to three\n"
                           "[P2]\nTitle=Second\nL1=Page two\n"
                           "[P3]\nTitle=Third\nNext=0\nL1=@1,Home\nB2=" +
                           dir_.filePath("broken.bmp").toUtf8() + "\n");
  }

  QString pages() const { return dir_.filePath("BRVIntro.ini"); }

  std::unique_ptr<TfrmHelp> open(const std::string& page = "1", std::int64_t (*clock)() = nullptr) {
    auto w = std::make_unique<TfrmHelp>(std::vector<std::string>{page, pages().toStdString()});
    if (clock) w->setPictureClock(clock);
    w->show();
    EXPECT_TRUE(QTest::qWaitForWindowActive(w.get()));
    return w;
  }

  template <class T>
  static T* child(QWidget* w, const char* name) {
    T* c = w->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(c, nullptr) << name;
    return c;
  }

  // Keys go where the system sends them: the focused control.
  static void press(QWidget* w, Qt::Key key, const QString& text = {}) {
    QWidget* target = w->focusWidget() != nullptr ? w->focusWidget() : w;
    if (text.isEmpty()) {
      QTest::keyClick(target, key);
    } else {
      QKeyEvent event(QEvent::KeyPress, key, Qt::ControlModifier, text);
      QApplication::sendEvent(target, &event);
    }
  }

  static QPoint centre(QWidget* c) { return QPoint(c->width() / 2, c->height() / 2); }

  static QRgb pixelIn(QWidget* window, QWidget* c, QPoint at) {
    return window->grab().toImage().pixel(c->mapTo(window, at));
  }

  QTemporaryDir dir_;
  QString pic_;
};

TEST_F(WindowTest, NextBackAndKeysMoveThroughPages) {
  auto w = open();
  EXPECT_EQ(w->form().view().PageNumberText, "- 1 -");
  auto* next = child<ImageButton>(w.get(), "Next");
  QTest::mouseClick(next, Qt::LeftButton, {}, centre(next));
  EXPECT_EQ(w->form().view().PageNumberText, "- 2 -");
  EXPECT_FALSE(next->isLatched());  // released by its handler
  press(w.get(), Qt::Key_Backspace);
  EXPECT_EQ(w->form().view().PageNumberText, "- 1 -");
  press(w.get(), Qt::Key_Return);
  EXPECT_EQ(w->form().view().PageNumberText, "- 2 -");
  // What counts is the typed character: Ctrl+H types 8, Back.
  press(w.get(), Qt::Key_H, QStringLiteral("\b"));
  EXPECT_EQ(w->form().view().PageNumberText, "- 1 -");
  // Escape closes the window.
  press(w.get(), Qt::Key_Escape);
  EXPECT_FALSE(w->isVisible());
}

TEST_F(WindowTest, LinkLineShowsItsPageAndHandPointer) {
  auto w = open();
  auto* t2 = child<QWidget>(w.get(), "T2");
  EXPECT_EQ(t2->cursor().shape(), Qt::BitmapCursor);
  EXPECT_EQ(child<QWidget>(w.get(), "T1")->cursor().shape(), Qt::ArrowCursor);
  // Page 3 holds a broken bitmap: the error report shows, the page stays as
  // far as it was placed.
  QString reported;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    reported = box->windowTitle() + "|" + box->text();
    EXPECT_EQ(box->icon(), QMessageBox::Critical);
    box->accept();
  });
  QTest::mouseClick(t2, Qt::LeftButton, {}, centre(t2));
  EXPECT_TRUE(reported.startsWith("Brivant Intro|")) << reported.toStdString();
  EXPECT_TRUE(reported.contains("broken.bmp")) << reported.toStdString();
  EXPECT_TRUE(reported.endsWith(".")) << reported.toStdString();
  EXPECT_EQ(w->form().view().PageNumberText, "- 3 -");
  EXPECT_TRUE(child<QWidget>(w.get(), "T1")->isVisible());
  EXPECT_FALSE(child<QWidget>(w.get(), "T2")->isVisible());
}

TEST_F(WindowTest, FailingStartPageStillShowsTheWindowThenReports) {
  QString reported;
  bool windowWasShown = false;
  // Accept the report as soon as it is up.
  QTimer poll;
  poll.setInterval(5);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      windowWasShown = box->parentWidget() != nullptr && box->parentWidget()->isVisible();
      reported = box->text();
      box->accept();
    }
  });
  poll.start();
  TfrmHelp w(std::vector<std::string>{"3", pages().toStdString()});
  w.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !reported.isEmpty(); }, 2000));
  EXPECT_TRUE(windowWasShown);
  EXPECT_TRUE(reported.contains("broken.bmp")) << reported.toStdString();
  EXPECT_EQ(w.startPageError() + ".", reported.toStdString());  // the report ends it with a full stop
  EXPECT_EQ(w.form().view().PageNumberText, "- 3 -");
  EXPECT_EQ(w.form().fields().ReturnPage, 1);  // still pending after the failure
}

TEST_F(WindowTest, LooksOfTitleButtonsAndPictures) {
  auto w = open();
  const QImage shot = w->grab().toImage();
  auto* title = child<QWidget>(w.get(), "Title");
  // Gradient: some letter pixel near the top is yellowish, near the bottom
  // reddish, and the shadow colour is present.
  bool yellow = false, red = false, shadow = false;
  const QRect r = title->geometry();
  for (int y = r.top(); y < r.bottom(); ++y)
    for (int x = r.left(); x < r.right(); ++x) {
      const QColor c = shot.pixelColor(x, y);
      if (c == QColor(1, 0, 0)) shadow = true;
      if (c.red() == 255 && c.blue() == 0 && c.green() >= 200 && y < r.top() + r.height() / 3) yellow = true;
      if (c.red() == 255 && c.blue() == 0 && c.green() <= 119 && y > r.top() + r.height() / 2) red = true;
    }
  EXPECT_TRUE(yellow);
  EXPECT_TRUE(red);
  EXPECT_TRUE(shadow);

  // The picture's white frame is transparent: the paper shows there, the red
  // centre is drawn.
  auto* b1 = child<QWidget>(w.get(), "B1");
  EXPECT_EQ(b1->size(), QSize(60, 40));
  EXPECT_EQ(QColor(pixelIn(w.get(), b1, QPoint(30, 20))), QColor(200, 0, 0));
  EXPECT_NE(QColor(pixelIn(w.get(), b1, QPoint(0, 0))), QColor(255, 255, 255));

  // Held Next shows the green face; moving off and letting go shows the dark
  // face and does not navigate.
  auto* next = child<QWidget>(w.get(), "Next");
  QTest::mousePress(next, Qt::LeftButton, {}, QPoint(3, 17));
  const QColor held = pixelIn(w.get(), next, QPoint(6, 17));
  EXPECT_GT(held.green(), held.red() + 40);
  QTest::mouseMove(next, QPoint(-30, 17));
  QTest::mouseRelease(next, Qt::LeftButton, {}, QPoint(-30, 17));
  const QColor up = pixelIn(w.get(), next, QPoint(6, 17));
  EXPECT_LT(up.green(), 120);
  EXPECT_EQ(w->form().view().PageNumberText, "- 1 -");
}

QByteArray ReadAll(const QString& path) {
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
  return f.readAll();
}

// Modification time of `path` set to that of `from`, to the nanosecond.
void CopyModificationTime(const QString& from, const QString& path) {
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(from).constData(), &st), 0);
  const timespec times[2] = {st.st_atim, st.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

// A picture is decoded again only when its file changed since the last
// decode: each case changes one of size, modification time, change time and
// file, the others kept as they were. The stamps are trusted at once (the
// clock runs an hour ahead) but in the last case, which copies over the
// file just shown as `cp -p` does, and the real clock must not trust it.
TEST_F(WindowTest, PictureIsDecodedAgainOnlyWhenItsFileChanged) {
  const QString pic = dir_.filePath("same.bmp");
  const QString other = dir_.filePath("other.bmp");
  const QByteArray name = pic.toUtf8();
  WriteFile(pages(), "[P1]\nNext=2\nL1=One\nB1=" + name + "\nB2=" + name +
                         "\n[P2]\nNext=1\nL1=Two\nB1=" + name + "\n");
  const QRgb red = qRgb(200, 0, 0), blue = qRgb(0, 0, 200);
  struct Case {
    const char* what;
    std::function<void()> change;
    bool decodedAgain;
    QSize size;
    QRgb centre;
    bool realClock = false;
  };
  const Case cases[] = {
      {"untouched", [] {}, false, {60, 40}, red},
      {"rewritten in place, a nanosecond later",
       [&] {
         WriteFramedBmp(other, 60, 40, qRgb(255, 255, 255), blue);
         WriteFile(pic, ReadAll(other));
         struct stat st {};
         ASSERT_EQ(::stat(QFile::encodeName(pic).constData(), &st), 0);
         timespec later[2] = {st.st_atim, st.st_mtim};
         later[1].tv_nsec += later[1].tv_nsec < 999999999 ? 1 : -1;
         ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(pic).constData(), later, 0), 0);
       },
       true,
       {60, 40},
       blue},
      {"another file put in its place, same size and time",
       [&] {
         WriteFramedBmp(other, 60, 40, qRgb(255, 255, 255), blue);
         CopyModificationTime(pic, other);
         ASSERT_EQ(::rename(QFile::encodeName(other).constData(), QFile::encodeName(pic).constData()), 0);
       },
       true,
       {60, 40},
       blue},
      {"grown in place, same time",
       [&] {
         WriteFramedBmp(other, 61, 40, qRgb(255, 255, 255), blue);
         ASSERT_TRUE(QFile::copy(pic, pic + ".old"));
         WriteFile(pic, ReadAll(other));
         CopyModificationTime(pic + ".old", pic);
       },
       true,
       {61, 40},
       blue},
      {"copied over in place, same size and times, at once",
       [&] {
         WriteFramedBmp(other, 60, 40, qRgb(255, 255, 255), blue);
         ASSERT_TRUE(QFile::copy(pic, pic + ".old"));
         WriteFile(pic, ReadAll(other));
         CopyModificationTime(pic + ".old", pic);
       },
       true,
       {60, 40},
       blue,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFramedBmp(pic, 60, 40, qRgb(255, 255, 255), red);
    QFile::remove(pic + ".old");
    auto w = open(
        "1", c.realClock ? nullptr : +[] { return PictureCache::WallClock() + 3600; });
    auto* b1 = child<PictureBox>(w.get(), "B1");
    // The same file twice on a page is decoded once (once its stamp is trusted).
    if (!c.realClock) {
      EXPECT_EQ(child<PictureBox>(w.get(), "B2")->shown().cacheKey(), b1->shown().cacheKey());
    }
    const qint64 before = b1->shown().cacheKey();
    c.change();
    press(w.get(), Qt::Key_Return);
    ASSERT_EQ(w->form().view().PageNumberText, "- 2 -");
    EXPECT_EQ(b1->shown().cacheKey() != before, c.decodedAgain);
    EXPECT_EQ(b1->pictureSize(), c.size);
    EXPECT_EQ(b1->shown().toImage().pixel(c.size.width() / 2, c.size.height() / 2), c.centre);
  }
}

// Counts the paint events each widget gets.
class PaintCounts final : public QObject {
 public:
  PaintCounts() { qApp->installEventFilter(this); }
  ~PaintCounts() override { qApp->removeEventFilter(this); }
  std::map<QString, int> byName;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++byName[watched->objectName()];
    return false;
  }
};

// The paints, by control, that `act` and the events it leaves make, once
// everything before it has been painted.
template <typename Act>
std::map<QString, int> PaintsOf(Act act) {
  QCoreApplication::processEvents();
  PaintCounts counts;
  act();
  QCoreApplication::processEvents();
  return counts.byName;
}

// Image plugins Qt has loaded into this process, as the system lists them.
QStringList LoadedImagePlugins() {
  QFile maps(QStringLiteral("/proc/self/maps"));
  if (!maps.open(QIODevice::ReadOnly)) return {QStringLiteral("(no /proc/self/maps)")};
  QStringList found;
  for (const QByteArray& line : maps.readAll().split('\n')) {
    if (line.contains("/imageformats/")) found << QString::fromLocal8Bit(line.mid(line.lastIndexOf(' ') + 1));
  }
  found.removeDuplicates();
  return found;
}

// Every image the window shows (its own, the page's bitmaps, the hand
// cursor) is read without asking the image plugins: asking loads every one
// installed, which the start pays for in time and memory.
TEST_F(WindowTest, ShowsItsPagesWithoutLoadingAnImagePlugin) {
  if (!LoadedImagePlugins().isEmpty()) GTEST_SKIP() << "this process loaded image plugins before the test";
  const QByteArray pic = pic_.toUtf8();
  WriteFile(pages(),
            "[P1]\nTitle=One\nNext=2\nL1=@2,C,A link\nB1=" + pic + "\n[P2]\nBack=1\nB2=R," + pic + "\n");
  auto w = open();
  press(w.get(), Qt::Key_Return);
  ASSERT_EQ(w->form().view().PageNumberText, "- 2 -");
  ASSERT_FALSE(child<PictureBox>(w.get(), "B2")->shown().isNull());
  EXPECT_EQ(LoadedImagePlugins(), QStringList());
}

TEST_F(WindowTest, PageChangePaintsOnlyWhatDiffers) {
  const QByteArray pic = pic_.toUtf8();
  WriteFile(pages(), "[P1]\nTitle=Same title\nNext=2\nL1=C,Stays the same\nL2=First page\nB1=" + pic +
                         "\n[P2]\nTitle=Same title\nBack=1\nL1=C,Stays the same\nL2=Second page\nB1=" + pic +
                         "\n");
  auto w = open();
  auto painted = PaintsOf([&] { press(w.get(), Qt::Key_Return); });
  ASSERT_EQ(w->form().view().PageNumberText, "- 2 -");
  EXPECT_EQ(painted["Title"], 0);
  EXPECT_EQ(painted["T1"], 0);
  EXPECT_EQ(painted["B1"], 0);
  EXPECT_GE(painted["T2"], 1);
  // Close and Print are drawn at once, in one paint with the rest: the panel
  // behind them is not painted twice.
  EXPECT_EQ(painted["btnClose"], 1);
  EXPECT_EQ(painted["btnPrint"], 1);
  EXPECT_EQ(painted["BotPanel"], 1);
  // What was left alone still shows as a window opened on page 2 does.
  auto fresh = open("2");
  QCoreApplication::processEvents();
  EXPECT_EQ(w->grab().toImage(), fresh->grab().toImage());
}

// A control that a page shows again is painted once with the rest, not
// once more after them.
TEST_F(WindowTest, ControlsShownAgainArePaintedOnce) {
  const QByteArray pic = pic_.toUtf8();
  QByteArray column;  // makes page 2 taller than the window's own height
  for (int i = 4; i <= 10; ++i) column += "B" + QByteArray::number(i) + "=" + pic + "\n";
  for (const QByteArray& more : {QByteArray(), column}) {
    SCOPED_TRACE(more.isEmpty() ? "the same height" : "taller");
    WriteFile(pages(),
              "[P1]\nTitle=One\nNext=2\nL1=C,Stays\n[P2]\nTitle=Two\nL1=C,Stays\nL2=Shown again\nL3=@1,A "
              "link\nB3=R," +
                  pic + "\n" + more);
    auto w = open();
    auto painted = PaintsOf([&] { press(w.get(), Qt::Key_Return); });
    ASSERT_EQ(w->form().view().PageNumberText, "- 2 -");
    for (const char* shown : {"T2", "T3", "B3"}) EXPECT_EQ(painted[shown], 1) << shown;
    for (const auto& [name, times] : painted) EXPECT_LE(times, 1) << name.toStdString();
  }
}

// What the window holds on the screen, as painted (grab() paints afresh and
// would hide a part that a page change left unpainted).
QImage OnScreen(QWidget* w) {
  QCoreApplication::processEvents();
  return QGuiApplication::primaryScreen()->grabWindow(w->winId()).toImage();
}

// Whatever a page change leaves alone or paints again, the screen then shows
// what a window opened on the new page shows.
TEST_F(WindowTest, PageChangeLeavesOnScreenWhatAWindowOpenedThereShows) {
  const QByteArray pic = pic_.toUtf8();
  // Page 1: a picture beside a broken line, and a column of pictures that
  // makes it taller than the window's own height.
  QByteArray first = "[P1]\nTitle=One\nNext=2\nB1=L," + pic +
                     "\nL1=C,A line long enough to be broken beside the picture at its side\n";
  QByteArray column;
  for (int i = 2; i <= 10; ++i) column += "B" + QByteArray::number(i) + "=" + pic + "\n";
  first += column + "L9=C,Nine\n";
  struct Case {
    const char* what;
    QByteArray second;
    int height;  // of page 2 against page 1's: below, the same or above
  };
  const Case cases[] = {
      {"the same height, lines and pictures moved",
       "Title=Two\nB1=R," + pic + "\nL1=C,A line long enough to be broken beside the picture on its side\n" +
           column + "L9=C,Nien\n",  // the same characters in the same box
       0},
      {"taller, the title kept", first.mid(first.indexOf("Title=")) + "L10=One more line\n", 1},
      {"shorter, everything new", "Title=Two\nL3=@1,Only a link\n", -1},
      {"the same page again", first.mid(first.indexOf("Title=")), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(pages(), first + "[P2]\nBack=1\nNext=1\n" + c.second);
    auto w = open();
    const int before = OnScreen(w.get()).height();
    press(w.get(), Qt::Key_Return);
    ASSERT_EQ(w->form().view().PageNumberText, "- 2 -");
    const QImage shown = OnScreen(w.get());
    ASSERT_EQ(shown.size(), w->size());
    EXPECT_EQ((shown.height() > before) - (shown.height() < before), c.height)
        << before << " " << shown.height();
    auto fresh = open("2");
    ASSERT_EQ(fresh->size(), w->size());
    EXPECT_EQ(shown, OnScreen(fresh.get()));
  }
}

TEST_F(WindowTest, TitleKeepsItsFortySevenRowsAndLineOneStartsBelowIt) {
  auto w = open();
  EXPECT_EQ(child<QWidget>(w.get(), "Title")->geometry(), QRect(0, 11, 549, 47));
  EXPECT_EQ(w->TitleBottom(), 58);
  EXPECT_EQ(child<QWidget>(w.get(), "T1")->y(), 62);
  press(w.get(), Qt::Key_Return);  // a page with another title keeps it
  EXPECT_EQ(w->TitleBottom(), 58);
}

// Without a page file the window stays as its description makes it, and the
// model window of the tests and the authors' tool copies those figures.
TEST_F(WindowTest, WithoutAPageFileItIsTheDescriptionsWindow) {
  TfrmHelp w({"1", dir_.filePath("none.ini").toStdString()});
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  const ModelWindow model;
  EXPECT_EQ(w.ContentWidth(), model.ContentWidth());
  EXPECT_EQ(w.TitleBottom(), model.TitleBottom());
  EXPECT_EQ(w.BottomBarHeight(), model.BottomBarHeight());
  EXPECT_EQ(w.WindowHeight(), model.WindowHeight());  // no page file: the height it started with
  EXPECT_EQ(child<QLabel>(&w, "PageNum")->text(), "-1-");
}

// The left edge of the red ink inside a control, in window coordinates.
int RedInkLeft(const QImage& shot, QWidget* window, QWidget* c) {
  const QRect r(c->mapTo(window, QPoint(0, 0)), c->size());
  for (int x = r.left(); x <= r.right(); ++x)
    for (int y = r.top(); y <= r.bottom(); ++y)
      if (QColor(shot.pixel(x, y)) == QColor(255, 0, 0)) return x;
  return -1;
}

TEST_F(WindowTest, SecondLineOfTheCheckBoxStartsWhereItsCaptionStarts) {
  auto w = open();
  auto* box = child<CheckBox>(w.get(), "DontShow");
  auto* label = child<QWidget>(w.get(), "lDontShow");
  EXPECT_EQ(box->x() + box->captionLeft(), label->x());
  const QImage shot = w->grab().toImage();
  const int caption = RedInkLeft(shot, w.get(), box);
  const int second = RedInkLeft(shot, w.get(), label);
  ASSERT_GE(caption, 0);
  EXPECT_EQ(second, caption);
}

// WCAG's contrast ratio of two colours.
double Contrast(QColor a, QColor b) {
  const auto luminance = [](QColor c) {
    const auto channel = [](double v) {
      v /= 255;
      return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
  };
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Themes that change every colour role, disabled ones too: the window keeps
// its own look under each, pixel for pixel, but for the standard check mark
// box, which follows the theme; a disabled caption stays readable on its face.
TEST_F(WindowTest, KeepsItsOwnLookUnderAnyTheme) {
  const auto theme = [](QColor ground, QColor text, QColor disabledText) {
    QPalette palette(text, ground);
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
      for (const QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::Button}) {
        palette.setColor(group, role, ground);
      }
      for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        palette.setColor(group, role, group == QPalette::Disabled ? disabledText : text);
      }
    }
    return palette;
  };
  struct Theme {
    const char* name;
    QPalette palette;
  };
  const Theme themes[] = {
      {"high contrast dark", theme(Qt::black, Qt::white, QColor(0x3f, 0x3f, 0x3f))},
      {"high contrast light", theme(Qt::white, Qt::black, QColor(0x40, 0x40, 0x40))},
      {"yellow on blue", theme(QColor(0, 0, 128), Qt::yellow, QColor(0, 0, 80))},
  };
  const QPalette before = QApplication::palette();
  const auto shot = [&](std::unique_ptr<TfrmHelp>& w) {
    QImage img = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The check mark box is the theme's.
    auto* box = child<CheckBox>(w.get(), "DontShow");
    QPainter(&img).fillRect(
        QRect(box->mapTo(w.get(), QPoint(0, 0)), QSize(box->captionLeft(), box->height())), Qt::magenta);
    return img;
  };
  auto plain = open();
  ASSERT_FALSE(child<ImageButton>(plain.get(), "Back")->isEnabled());
  const QImage expected = shot(plain);
  plain.reset();
  for (const Theme& t : themes) {
    SCOPED_TRACE(t.name);
    QApplication::setPalette(t.palette);
    auto w = open();
    const QImage img = shot(w);
    EXPECT_TRUE(img == expected);
    // The disabled caption against the darkest and the lightest face pixel under it.
    auto* back = child<ImageButton>(w.get(), "Back");
    const QColor caption = back->palette().color(QPalette::Disabled, QPalette::WindowText);
    const QImage face(QStringLiteral(":/brv/face_up.bmp"));
    const QFontMetrics fm(back->font());
    // The caption's box: left of Back's 17-pixel glyph, the pair centred.
    const QRect under((back->width() - fm.horizontalAdvance(back->text()) - 17) / 2, (35 - fm.height()) / 2,
                      fm.horizontalAdvance(back->text()), fm.height());
    for (int y = under.top(); y <= under.bottom(); ++y)
      for (int x = under.left(); x <= under.right(); ++x)
        ASSERT_GE(Contrast(caption, face.pixelColor(x, y)), 3.0) << x << "," << y;
    w.reset();
    QApplication::setPalette(before);
  }
}

// The window's own words follow the user's language; in English and in the
// C locale they are exactly the description's. Every caption fits beside
// its glyph on the face, in a shorter form where the translation has one.
TEST_F(WindowTest, SpeaksTheUsersLanguage) {
  struct Case {
    const char* locale;
    bool translated;
    const char* dontShow;
    const char* label;
    const char* print;
    const char* back;
    const char* next;
    const char* close;
    const char* link;
    const char* boxName;  // what a screen reader calls the check box
    const char* reading;  // what it reads of the page
  };
  const Case cases[] = {
      {"C", false, "Don't Show This", "Screen On Startup", "Print", "Back", "Next", "Close", "Go to page 3",
       "Don't Show This Screen On Startup", "Page 1 of the tour. Hello. link, Go to three"},
      {"en_US", false, "Don't Show This", "Screen On Startup", "Print", "Back", "Next", "Close",
       "Go to page 3", "Don't Show This Screen On Startup", "Page 1 of the tour. Hello. link, Go to three"},
      {"de_DE", true, "Beim Start nicht", "mehr anzeigen", "Drucken", "Zur\u00fcck", "Weiter",
       "Schlie\u00dfen", "Zu Seite 3 wechseln", "Beim Start nicht mehr anzeigen",
       "Seite 1 der Tour. Hello. Link, Go to three"},
      {"fr_FR", true, "Ne plus afficher", "au d\u00e9marrage", "Imprimer", "Retour", "Suivant", "Fermer",
       "Aller \u00e0 la page 3", "Ne plus afficher au d\u00e9marrage",
       "Page 1 de la visite. Hello. lien, Go to three"},
      {"fr_CA", true, "Ne plus afficher", "au d\u00e9marrage", "Imprimer", "Retour", "Suivant", "Fermer",
       "Aller \u00e0 la page 3", "Ne plus afficher au d\u00e9marrage",
       "Page 1 de la visite. Hello. lien, Go to three"},
  };
  InstallAccessibility();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    EXPECT_EQ(InstallTranslation(QLocale(QString::fromLatin1(c.locale))), c.translated);
    auto w = open();
    EXPECT_EQ(child<CheckBox>(w.get(), "DontShow")->text(), QString::fromUtf8(c.dontShow));
    EXPECT_EQ(child<TextLine>(w.get(), "lDontShow")->text(), QString::fromUtf8(c.label));
    const std::pair<const char*, const char*> buttons[] = {
        {"btnPrint", c.print}, {"Back", c.back}, {"Next", c.next}, {"btnClose", c.close}};
    for (const auto& [name, caption] : buttons) {
      auto* button = child<ImageButton>(w.get(), name);
      EXPECT_EQ(button->text(), QString::fromUtf8(caption)) << name;
      const QString shown = button->shownCaption();
      EXPECT_FALSE(shown.contains(QChar(0x9C))) << name;
      EXPECT_LE(QFontMetrics(button->font()).horizontalAdvance(shown) + button->glyphWidth(),
                67 - 2 * ImageButton::kFaceEdge)
          << name;
      if (!c.translated) {
        EXPECT_EQ(shown, button->text()) << name;
      }
    }
    // The check box's two lines fit their boxes.
    auto* box = child<CheckBox>(w.get(), "DontShow");
    EXPECT_LE(box->captionLeft() + QFontMetrics(box->font()).horizontalAdvance(box->text()), box->width());
    auto* label = child<TextLine>(w.get(), "lDontShow");
    EXPECT_LE(QFontMetrics(label->font()).horizontalAdvance(label->text()), label->width());
    // What a screen reader says of a link.
    QAccessibleInterface* link = QAccessible::queryAccessibleInterface(child<TextLine>(w.get(), "T2"));
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->text(QAccessible::Description), QString::fromUtf8(c.link));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(box)->text(QAccessible::Name),
              QString::fromUtf8(c.boxName));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(child<QWidget>(w.get(), "TopPanel"))
                  ->text(QAccessible::Description),
              QString::fromUtf8(c.reading));
  }
  // The translations' shorter forms where the full word does not fit.
  const std::tuple<const char*, const char*, const char*> shorter[] = {{"de_DE", "btnClose", "Schlie\u00df."},
                                                                       {"fr_FR", "btnPrint", "Imprim."}};
  for (const auto& [locale, name, shown] : shorter) {
    InstallTranslation(QLocale(QString::fromLatin1(locale)));
    auto w = open();
    EXPECT_EQ(child<ImageButton>(w.get(), name)->shownCaption(), QString::fromUtf8(shown)) << locale;
  }
  InstallTranslation(QLocale::c());
}

// In English and in the C locale the window is drawn exactly as without any
// translation: the same pixels.
TEST_F(WindowTest, EnglishLooksTheSameWhateverTheLocaleSays) {
  InstallTranslation(QLocale::c());
  auto plain = open();
  const QImage expected = plain->grab().toImage();
  plain.reset();
  for (const char* locale : {"en_US", "en_GB", "C", "de_DE"}) {
    SCOPED_TRACE(locale);
    const bool german = std::string_view(locale) == "de_DE";
    InstallTranslation(QLocale(QString::fromLatin1(locale)));
    auto w = open();
    EXPECT_EQ(w->grab().toImage() == expected, !german);
  }
  InstallTranslation(QLocale::c());
}

TEST_F(WindowTest, SettingIsWrittenOnToggleAndLabelClickOnly) {
  const QString settings = QString::fromStdString(SettingsFilePath());
  {
    auto w = open();
    press(w.get(), Qt::Key_Return);
    press(w.get(), Qt::Key_Backspace);
    EXPECT_FALSE(QFile::exists(settings));  // nothing written by looking around
    auto* box = child<QWidget>(w.get(), "DontShow");
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
    // Saved off the window's thread: looked at once saved.
    ASSERT_TRUE(w->form().WaitSettingSaved(std::chrono::seconds(10)));
    EXPECT_TRUE(LoadDontShowIntro(settings.toStdString()));
    auto* label = child<QWidget>(w.get(), "lDontShow");
    QTest::mouseClick(label, Qt::LeftButton, {}, centre(label));
    ASSERT_TRUE(w->form().WaitSettingSaved(std::chrono::seconds(10)));
    EXPECT_FALSE(LoadDontShowIntro(settings.toStdString()));
    QTest::mouseClick(label, Qt::LeftButton, {}, centre(label));
  }
  // The next start shows the stored state.
  auto w = open();
  EXPECT_TRUE(w->DontShowChecked());
}

TEST_F(WindowTest, UnwritableSettingsKeepTheNewCheckMark) {
  // A settings folder below a plain file can never be made, even as root.
  const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
  WriteFile(dir_.filePath("plain"), "x");
  qputenv("XDG_CONFIG_HOME", dir_.filePath("plain/config").toLocal8Bit());
  auto w = open();
  qputenv("XDG_CONFIG_HOME", saved);
  auto* box = child<QWidget>(w.get(), "DontShow");
  QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
  EXPECT_TRUE(w->DontShowChecked());
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);  // nothing reported
  EXPECT_TRUE(w->isVisible());
}

// On every page of the sample tour, each control Tab reaches shows a mark
// that stands out at least 3:1 from the ground it covers and from the
// pixels around it, and changes nothing outside the control.
TEST_F(WindowTest, FocusMarkStandsOutOnEverySamplePage) {
  const QString samples = QStringLiteral(BRV_SOURCE_DIR "/samples");
  const QString saved = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(samples));  // the tour's pictures are found from there
  double lowest = 21;
  int stops = 0;
  for (int page = 1; page <= 7; ++page) {
    TfrmHelp w({std::to_string(page), (samples + QStringLiteral("/BRVIntro.ini")).toStdString()});
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    auto* top = child<QWidget>(&w, "TopPanel");
    ASSERT_EQ(QApplication::focusWidget(), top);
    const QImage unfocused = w.grab().toImage();
    const QImage paper =
        child<TiledPanel>(&w, "TopPanel")->texture().toImage().convertToFormat(unfocused.format());
    // What Tab must reach: the links, the check box where shown, the enabled buttons.
    int expected = 0;
    for (TextLine* line : w.findChildren<TextLine*>())
      if (line->isVisible() && line->linkTarget() > 0) ++expected;
    if (child<QWidget>(&w, "DontShow")->isVisible()) ++expected;
    for (ImageButton* b : w.findChildren<ImageButton*>())
      if (b->isEnabled()) ++expected;
    int reached = 0;
    for (press(&w, Qt::Key_Tab); QApplication::focusWidget() != top && reached < 30; press(&w, Qt::Key_Tab)) {
      QWidget* focused = QApplication::focusWidget();
      ASSERT_NE(focused, nullptr);
      ++reached;
      const QRect area(focused->mapTo(&w, QPoint(0, 0)), focused->size());
      // The ground: the panels' paper where nothing is drawn over it, and a
      // button's own face.
      auto ground = [&](QPoint at) {
        if (qobject_cast<ImageButton*>(focused) != nullptr && area.contains(at)) return true;
        for (TiledPanel* panel : w.findChildren<TiledPanel*>()) {
          const QPoint in = panel->mapFrom(&w, at);
          if (panel->rect().contains(in))
            return unfocused.pixel(at) == paper.pixel(in.x() % paper.width(), in.y() % paper.height());
        }
        return false;
      };
      const Mark m = MeasureMark(unfocused, w.grab().toImage(), ground);
      const std::string where = "page " + std::to_string(page) + ", " + focused->objectName().toStdString();
      ASSERT_FALSE(m.box.isNull()) << where;
      EXPECT_TRUE(area.contains(m.box)) << where;
      EXPECT_GE(m.covered, 3.0) << where;
      EXPECT_GE(m.beside, 3.0) << where;
      lowest = std::min({lowest, m.covered, m.beside});
    }
    EXPECT_EQ(reached, expected) << "page " << page;
    stops += reached;
  }
  QDir::setCurrent(saved);
  RecordProperty("stops", stops);
  RecordProperty("lowestContrast", QString::number(lowest, 'f', 2).toStdString());
}

// Buttons by keyboard: Tab reaches them after the page's controls, Space
// presses the focused one as a click does, and Enter, Backspace and Escape
// keep their own meaning there. A page change takes the focus to the page.
TEST_F(WindowTest, FocusedButtonTakesSpaceOnlyAndTheKeysKeepTheirMeaning) {
  WriteFile(pages(), "[P1]\nTitle=One\nBack=0\n[P2]\nTitle=Two\nL1=Plain\n[P3]\nTitle=Three\n");
  struct Case {
    const char* button;
    Qt::Key key;
    const char* page;  // what shows after the key, "" when the window closed
  };
  for (const Case& c : {Case{"Back", Qt::Key_Space, "- 1 -"}, Case{"Next", Qt::Key_Space, "- 3 -"},
                        Case{"btnClose", Qt::Key_Space, ""}, Case{"Back", Qt::Key_Return, "- 3 -"},
                        Case{"btnPrint", Qt::Key_Return, "- 3 -"}, Case{"Next", Qt::Key_Backspace, "- 1 -"},
                        Case{"Back", Qt::Key_Escape, ""}}) {
    auto w = open();
    press(w.get(), Qt::Key_Return);
    ASSERT_EQ(w->form().view().PageNumberText, "- 2 -");
    auto* top = child<QWidget>(w.get(), "TopPanel");
    auto* button = child<ImageButton>(w.get(), c.button);
    for (int i = 0; i < 8 && QApplication::focusWidget() != button; ++i) press(w.get(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), button) << c.button;
    press(w.get(), c.key);
    if (*c.page == '\0') {
      EXPECT_FALSE(w->isVisible()) << c.button << " " << c.key;
      continue;
    }
    EXPECT_EQ(w->form().view().PageNumberText, c.page) << c.button << " " << c.key;
    EXPECT_EQ(QApplication::focusWidget(), top) << c.button << " " << c.key;
    for (const char* name : {"btnPrint", "Back", "Next", "btnClose"})
      EXPECT_FALSE(child<ImageButton>(w.get(), name)->isLatched()) << name << " after " << c.button;
  }
}

// Links by keyboard: Tab reaches them, Space follows the focused one as a
// click does, and Enter, Backspace and Escape keep their own meaning there.
TEST_F(WindowTest, FocusedLinkFollowsOnSpaceOnlyAndShowsAMark) {
  WriteFile(pages(),
            "[P1]\nTitle=One\nNext=3\nBack=0\nL1=Plain\nL2=@2,To two\n"
            "[P2]\nTitle=Two\nL1=@1,Home\n[P3]\nTitle=Three\n");
  struct Case {
    Qt::Key key;
    const char* page;  // what shows after the key, "" when the window closed
  };
  for (const Case& c : {Case{Qt::Key_Space, "- 2 -"}, Case{Qt::Key_Return, "- 3 -"},
                        Case{Qt::Key_Backspace, "- 1 -"}, Case{Qt::Key_Escape, ""}}) {
    auto w = open();
    auto* top = child<QWidget>(w.get(), "TopPanel");
    auto* link = child<QWidget>(w.get(), "T2");
    ASSERT_EQ(QApplication::focusWidget(), top);
    QTest::keyClick(top, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), link);
    press(w.get(), c.key);
    if (*c.page == '\0') {
      EXPECT_FALSE(w->isVisible()) << c.key;
      continue;
    }
    EXPECT_EQ(w->form().view().PageNumberText, c.page) << c.key;
    // A new page starts from its pane; a key that changed nothing left the focus.
    EXPECT_EQ(QApplication::focusWidget(), w->form().view().PageNumberText == "- 1 -" ? link : top) << c.key;
  }

  auto w = open();
  auto* link = child<QWidget>(w.get(), "T2");
  // A click follows the link without taking the focus.
  QTest::mouseClick(link, Qt::LeftButton, {}, centre(link));
  EXPECT_EQ(w->form().view().PageNumberText, "- 2 -");
  EXPECT_EQ(QApplication::focusWidget(), child<QWidget>(w.get(), "TopPanel"));
  // A held Space follows once, as one click does.
  press(w.get(), Qt::Key_Tab);
  auto* home = child<QWidget>(w.get(), "T1");
  ASSERT_EQ(QApplication::focusWidget(), home);
  QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), true);
  QApplication::sendEvent(home, &repeat);
  EXPECT_EQ(w->form().view().PageNumberText, "- 2 -");

  // The mark shows only while the link has the focus, and only on the line.
  const QImage before = w->grab().toImage();
  QTest::keyClick(home, Qt::Key_Backtab);  // away, back to the pane
  ASSERT_EQ(QApplication::focusWidget(), child<QWidget>(w.get(), "TopPanel"));
  const QImage after = w->grab().toImage();
  press(w.get(), Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), home);
  const QImage focused = w->grab().toImage();
  EXPECT_NE(before, after);
  EXPECT_EQ(focused, before);
  QRect changed;
  for (int y = 0; y < after.height(); ++y)
    for (int x = 0; x < after.width(); ++x)
      if (after.pixel(x, y) != focused.pixel(x, y)) changed |= QRect(x, y, 1, 1);
  EXPECT_TRUE(home->geometry().translated(home->parentWidget()->mapTo(w.get(), QPoint())).contains(changed))
      << changed.x() << "," << changed.y() << " " << changed.width() << "x" << changed.height();
}

}  // namespace
}  // namespace brv
