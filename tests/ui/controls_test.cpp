// The window's custom controls, driven with simulated mouse and keys and
// checked on the pixels they draw.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QImage>
#include <QImageReader>
#include <QKeyEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QTextLayout>
#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "checkbox.h"
#include "focusmark.h"
#include "fonts.h"
#include "gradienttitle.h"
#include "handcursor.h"
#include "imagebutton.h"
#include "keycolour.h"
#include "markmeasure.h"
#include "measure.h"
#include "ownimage.h"
#include "picturebox.h"
#include "qtfontmetrics.h"
#include "textline.h"
#include "tiledpanel.h"

namespace brv {
namespace {

// One flat colour, so that a single pixel read from a grab tells which pixmap was drawn there.
QPixmap Solid(int w, int h, QColor c) {
  QPixmap pm(w, h);
  pm.fill(c);
  return pm;
}

// The size is set in pixels rather than points, so the expected widths and heights do not depend
// on the screen's resolution.
QFont PixelFont(const QString& family, int px, bool bold) {
  QFont f(family);
  f.setPixelSize(px);
  f.setBold(bold);
  return f;
}

// Looks for an exact match of red, green and blue; alpha is masked off on both sides, so qRgb()
// values and raw pixels compare equal. Blended edge pixels do not count as the colour.
bool Contains(const QImage& img, QRgb colour, QRect area = {}) {
  // A default QRect is null and stands for the whole image. Other areas are clipped to the image,
  // so one that reaches past the edge never reads outside it, and one that misses it entirely
  // gives false.
  if (area.isNull()) area = img.rect();
  area &= img.rect();
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if ((img.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF)) return true;
  return false;
}

// Bounding box of the pixels of one colour; null when there are none.
QRect Find(const QImage& img, QRgb colour) {
  // Uniting a null rectangle with another yields the other, so the first match sets the box and
  // later ones only widen it.
  QRect box;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if ((img.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF)) box |= QRect(x, y, 1, 1);
  return box;
}

// Renders the widget with its children, whether or not it was shown. RGB32 makes each pixel
// opaque, and at a device pixel ratio of 1 the image coordinates are the widget's own.
QImage Grab(QWidget& w) { return w.grab().toImage().convertToFormat(QImage::Format_RGB32); }

// A white top-level window to put controls on.
std::unique_ptr<QWidget> Window(int w = 300, int h = 120) {
  // The caller owns the window, and the window owns the controls created with it as parent; that
  // is why the tests make them with a plain new and never delete them. The white ground lets a
  // test count every non-white pixel as ink.
  auto win = std::make_unique<QWidget>();
  win->resize(w, h);
  QPalette pal = win->palette();
  pal.setColor(QPalette::Window, Qt::white);
  win->setPalette(pal);
  win->setAutoFillBackground(true);
  return win;
}

// ---- fonts and metrics ------------------------------------------------------

struct FontCase {
  const char* family;
  int px;
  bool bold;
  // Expected line height in pixels.
  int height;
  // Expected advance of the word "Welcome" in pixels.
  int welcome;
};

TEST(Fonts, SubstitutesGiveTheLiberationMetrics) {
  // The families asked for below are replaced through this table, so it has to be in place before
  // the fonts are measured; the expected numbers belong to the substitutes.
  InstallFontSubstitutes();
  for (const FontCase& c : {FontCase{"MS Sans Serif", 13, true, 15, 57}, FontCase{"Arial", 37, true, 42, 162},
                            FontCase{"MS Serif", 8, false, 9, 30}}) {
    const QtFontMetrics fm(PixelFont(QString::fromLatin1(c.family), c.px, c.bold));
    EXPECT_EQ(fm.lineHeight(), c.height) << c.family;
    EXPECT_EQ(fm.advance(U"Welcome"), c.welcome) << c.family;
  }
}

// Tries both orders: the text line gets its pixel size before the font, the title after it. The
// fonts passed in carry point sizes, for which QFont reports a pixel size of -1, so reading 13 or
// 37 back shows that the control put its own size in again.
TEST(Fonts, PixelSizeSurvivesALaterSetFont) {
  InstallFontSubstitutes();
  TextLine line;
  line.setFontPixelSize(13);
  // Only the size is held back: the bold weight of the new font must still arrive, as the check
  // below shows.
  line.setFont(QFont(QStringLiteral("MS Sans Serif"), 30, QFont::Bold));
  EXPECT_EQ(line.font().pixelSize(), 13);
  EXPECT_TRUE(line.font().bold());
  GradientTitle title;
  title.setFont(QFont(QStringLiteral("Arial"), 8));
  title.setFontPixelSize(37);
  EXPECT_EQ(title.font().pixelSize(), 37);
}

// A line's font adds up character advances; every run must measure exactly
// what Qt gives for the whole run in the font it is drawn in (RunFont),
// remembered or not.
TEST(QtFontMetrics, RunsMeasureWhatQtMeasures) {
  InstallFontSubstitutes();
  const std::u32string runs[] = {
      U"Welcome",
      U"AVAWAY To Ty Yo LT",
      U"office fluffy ffi ffl",
      U"Line 1 of page 1, long enough",
      U"a",
      U" ",
      U"   leading and trailing   ",
      U"\u00e9t\u00e9 na\u00efve \u00c5ngstr\u00f6m \u00df",
      U"\u0141\u00f3d\u017a \u0159\u0161\u010d\u017e \u01c4\u0218",
      U"no\u00a0break",
      U"soft\u00adhyphen",
      U"\u03a9\u03bc\u03ad\u03b3\u03b1",
      U"e\u0301e\u0300",
      U"\u0645\u0631\u062d\u0628\u0627",
      U"emoji \U0001F600!",
      U"\u20ac\u2026\u201c\u201d",
      U"0123456789 !\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~",
  };
  struct LineFontCase {
    const char* family;
    int px;
    bool bold;
    bool underline;
  };
  for (const LineFontCase& c :
       {LineFontCase{"MS Sans Serif", 13, true, false}, LineFontCase{"MS Sans Serif", 13, true, true},
        LineFontCase{"Arial", 37, true, false}, LineFontCase{"MS Serif", 8, false, false},
        LineFontCase{"DejaVu Sans", 11, false, false}}) {
    QFont plain = PixelFont(QString::fromLatin1(c.family), c.px, c.bold);
    plain.setUnderline(c.underline);
    const QFont line = LineFont(plain);
    EXPECT_TRUE(QtFontMetrics::AddsUp(line)) << c.family;
    EXPECT_FALSE(QtFontMetrics::AddsUp(plain)) << c.family;
    const QFontMetrics plainQt(plain);
    const QtFontMetrics lineOurs(line);  // shared: later runs use what earlier ones remembered
    const QtFontMetrics plainOurs(plain);
    for (int round = 0; round < 2; ++round) {
      for (const std::u32string& run : runs) {
        const QString text = QString::fromUcs4(run.data(), static_cast<qsizetype>(run.size()));
        const QFontMetrics lineQt(RunFont(line, text));
        EXPECT_EQ(lineOurs.advance(run), lineQt.horizontalAdvance(text))
            << c.family << " " << text.toStdString();
        EXPECT_EQ(QtFontMetrics(line).advance(run), lineQt.horizontalAdvance(text)) << text.toStdString();
        EXPECT_EQ(plainOurs.advance(run), plainQt.horizontalAdvance(text))
            << c.family << " " << text.toStdString();
      }
    }
  }
}

// ---- panel ------------------------------------------------------------------

TEST(TiledPanel, TilesFromItsOwnCornerAndCutsAtTheEdges) {
  // Plain grey with one marked pixel in the first corner and one in the last. Finding the marks in
  // the grab shows where each tile begins and ends.
  QImage tex(200, 200, QImage::Format_RGB32);
  tex.fill(qRgb(220, 220, 220));
  tex.setPixel(0, 0, qRgb(10, 20, 30));
  tex.setPixel(199, 199, qRgb(40, 50, 60));
  TiledPanel panel;
  panel.setTexture(QPixmap::fromImage(tex));
  // 450 is two whole tiles and 50 pixels of a third, so the last column and row of tiles are cut.
  panel.resize(450, 450);
  const QImage img = Grab(panel);
  ASSERT_EQ(img.size(), QSize(450, 450));
  for (QPoint p : {QPoint(0, 0), QPoint(200, 0), QPoint(400, 0), QPoint(0, 200), QPoint(400, 200),
                   QPoint(0, 400), QPoint(400, 400)})
    EXPECT_EQ(img.pixel(p) & 0xFFFFFF, 0x0A141Eu) << p.x() << "," << p.y();
  // The last pixel of a tile, at 199 and 399, lies right before the next tile's first one at 200
  // and 400; a gap or an overlap would move one of the marks.
  for (QPoint p : {QPoint(199, 199), QPoint(399, 199), QPoint(199, 399), QPoint(399, 399)})
    EXPECT_EQ(img.pixel(p) & 0xFFFFFF, 0x28323Cu) << p.x() << "," << p.y();
  // Pixel 449 is number 49 within the third tile (449 - 400), which is plain grey: the tile is cut
  // there, not squeezed to fit with its end mark in the corner.
  EXPECT_EQ(img.pixel(449, 449) & 0xFFFFFF, 0xDCDCDCu);
}

TEST(TiledPanel, BuiltInPaperUsesEightLightGreysFrom196ToWhite) {
  const QImage paper(QStringLiteral(":/brv/paper.bmp"));
  // An image that failed to load has size 0 x 0, so the test ends here instead of going on with an
  // empty list of greys.
  ASSERT_EQ(paper.size(), QSize(200, 200));
  std::vector<int> greys;
  for (int y = 0; y < paper.height(); ++y)
    for (int x = 0; x < paper.width(); ++x) {
      const QRgb c = paper.pixel(x, y);
      ASSERT_TRUE(qRed(c) == qGreen(c) && qGreen(c) == qBlue(c)) << x << "," << y;
      // Collects each grey once. The list stays very short, so a linear search per pixel is
      // enough.
      if (std::find(greys.begin(), greys.end(), qRed(c)) == greys.end()) greys.push_back(qRed(c));
    }
  std::sort(greys.begin(), greys.end());
  // Must be an ASSERT: front() and back() below need a list that is not empty.
  ASSERT_EQ(greys.size(), 8u);
  EXPECT_EQ(greys.front(), 196);
  EXPECT_EQ(greys.back(), 255);
}

// ---- title ------------------------------------------------------------------

TEST(GradientTitle, BandsRunFromYellowToRedInSixteenEqualSteps) {
  // Green falls by 17 per band, from 255 in band 0 to 255 - 15 * 17 = 0 in band 15. With 47 rows,
  // band 1 starts at round(2.94) = 3, so row 2 is still 255 and row 3 is 238; band 8 starts at
  // round(23.5) = 24, so row 23 has 136 and row 24 has 119. With 16 rows each row is a band of its
  // own.
  struct Case {
    int y, height, green;
  };
  // 47 rows, the title's height: band k starts at row round(k * 47 / 16).
  for (const Case& c : {Case{0, 47, 255}, Case{2, 47, 255}, Case{3, 47, 238}, Case{23, 47, 136},
                        Case{24, 47, 119}, Case{43, 47, 17}, Case{44, 47, 0}, Case{46, 47, 0},
                        Case{0, 16, 255}, Case{15, 16, 0}, Case{7, 16, 136}}) {
    const QColor col = GradientTitle::bandColour(c.y, c.height);
    EXPECT_EQ(col, QColor(255, c.green, 0)) << "row " << c.y << " of " << c.height;
  }
}

// The height comes from resize() alone. Neither a text too long for the width, nor an empty one,
// nor a smaller font may change it, and sizeHint() has to report the same 47.
TEST(GradientTitle, KeepsItsGivenHeightWhateverTheTextOrFont) {
  InstallFontSubstitutes();
  GradientTitle title;
  title.setFont(PixelFont(QStringLiteral("Arial"), 37, true));
  title.resize(549, 47);
  EXPECT_EQ(title.height(), 47);
  title.setText(QStringLiteral("A very long title that cannot possibly fit on one line of the window"));
  EXPECT_EQ(title.height(), 47);
  EXPECT_EQ(title.sizeHint().height(), 47);
  title.setText(QString());
  title.setFont(PixelFont(QStringLiteral("Arial"), 20, true));
  EXPECT_EQ(title.height(), 47);
  EXPECT_EQ(title.sizeHint().height(), 47);
}

TEST(GradientTitle, LettersYellowAtTopRedLowerWithNearBlackShadow) {
  InstallFontSubstitutes();
  auto win = Window(549, 60);
  auto* title = new GradientTitle(win.get());
  title->setFont(PixelFont(QStringLiteral("Arial"), 37, true));
  title->setGeometry(0, 0, 549, 47);
  title->setText(QStringLiteral("HELLO"));
  const QImage img = Grab(*win);
  const int h = title->height();
  // The text is drawn from the top of the title, so its baseline lies one ascent down. Rows below
  // that are left out, as the letters of "HELLO" do not reach them.
  const int baseline = QFontMetrics(title->font()).ascent();
  // Letter rows near the cap top take a light band, rows near the baseline a
  // darker one; both exactly as the gradient says.
  bool yellowish = false, reddish = false;
  for (int y = 0; y < baseline; ++y) {
    // The expected colour of this very row. Finding it exactly means that some pixel is fully
    // covered by a letter; rows with no letter or only blended edges are skipped by the next line.
    const QRgb band = GradientTitle::bandColour(y, h).rgb();
    if (!Contains(img, band, QRect(0, y, 549, 1))) continue;
    // 187 is band 4 (255 - 4 * 17) and 119 is band 8, so the two flags stand for bands 0 to 4 and
    // bands 8 to 15. Bands 5 to 7 in between prove neither.
    if (qGreen(band) >= 187) yellowish = true;
    if (qGreen(band) <= 119) reddish = true;
  }
  EXPECT_TRUE(yellowish);
  EXPECT_TRUE(reddish);
  // The shadow is (1, 0, 0) rather than pure black, which lets the tests look for it by its exact
  // colour.
  EXPECT_TRUE(Contains(img, qRgb(1, 0, 0)));
  // Outside the letters the background stays.
  EXPECT_EQ(img.pixel(2, 2) & 0xFFFFFF, 0xFFFFFFu);
  // Centred: the ink starts as far from the left as it ends from the right.
  QRect ink;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < 549; ++x)
      if ((img.pixel(x, y) & 0xFFFFFF) != 0xFFFFFFu) ink |= QRect(x, y, 1, 1);
  ASSERT_FALSE(ink.isNull());
  // The last column is 548, so 548 - right is the free space on the right. The six pixels allow
  // for the shadow, which adds a column on the right only, and for the blank margins that the
  // first and last letters carry.
  EXPECT_NEAR(ink.left(), 548 - ink.right(), 6);
}

// The title as painted with a mask of its whole size: the letters drawn in
// black, the bands kept where they are, over the shadow.
QImage TitleThroughWholeMask(const GradientTitle& title, QRgb ground) {
  // These flags have to match the title's own drawing, as the two pictures are compared pixel by
  // pixel: centred, from the top, one line, & as a prefix, tabs expanded.
  constexpr int flags =
      Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine | Qt::TextShowMnemonic | Qt::TextExpandTabs;
  // The text after the title has dropped the words that do not fit, so this helper does not repeat
  // that choice.
  const QString shown = title.shownText();
  QImage letters(title.size(), QImage::Format_ARGB32_Premultiplied);
  letters.fill(Qt::transparent);
  {
    // The block ends this painter before the letters are used as a source image further down.
    QPainter lp(&letters);
    lp.setFont(title.font());
    lp.setPen(Qt::black);
    lp.drawText(title.rect(), flags, shown);
    // SourceIn keeps the fill colour only where something is already drawn, scaled by its alpha.
    // The row fills that follow therefore recolour the letters, soft edges included, and leave the
    // rest clear.
    lp.setCompositionMode(QPainter::CompositionMode_SourceIn);
    for (int y = 0; y < title.height(); ++y)
      lp.fillRect(0, y, title.width(), 1, GradientTitle::bandColour(y, title.height()));
  }
  QImage out(title.size(), QImage::Format_ARGB32_Premultiplied);
  out.fill(ground);
  QPainter p(&out);
  p.setFont(title.font());
  p.setPen(QColor(1, 0, 0));
  // The shadow goes one pixel right and down, and is drawn first so that the letters lie over it.
  p.drawText(title.rect().translated(1, 1), flags, shown);
  p.drawImage(0, 0, letters);
  return out;
}

// The letters' mask covers only the columns they can reach; the title looks
// exactly as through a mask of its whole size, also for letters that reach
// past their advance (italic, a final f or j), a prefix's underline, tabs
// and a first word wider than the title.
TEST(GradientTitle, PaintsExactlyWhatAWholeTitleMaskPaints) {
  InstallFontSubstitutes();
  struct Case {
    const char* text;
    int width;
    bool italic;
  };
  // All widths are the title's usual 549 except one: "Extraordinarily" at 60 pixels is the first
  // word that is too wide and gets cut at the edges.
  const Case cases[] = {
      {"Welcome", 549, false},       {"What Brivant Does", 549, false},
      {"fjord jiff", 549, true},     {"Wolf&fjaf", 549, false},
      {"A\tB\tC", 549, false},       {"\u00c5ngstr\u00f6m \u00c9t\u00e9", 549, false},
      {"Extraordinarily", 60, true}, {"j", 549, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    GradientTitle title;
    QFont font = PixelFont(QStringLiteral("Arial"), 37, true);
    font.setItalic(c.italic);
    title.setFont(font);
    title.resize(c.width, 47);
    title.setText(QString::fromUtf8(c.text));
    QImage shown(title.size(), QImage::Format_ARGB32_Premultiplied);
    // Opaque white, the same ground that the comparison picture is filled with.
    shown.fill(qRgb(255, 255, 255));
    // DrawChildren alone leaves out the DrawWindowBackground flag that render() sets by default;
    // with it the widget's background would cover the white, and the two pictures could not match.
    title.render(&shown, QPoint(), QRegion(), QWidget::DrawChildren);  // on the ground alone
    EXPECT_TRUE(shown == TitleThroughWholeMask(title, qRgb(255, 255, 255)));
    // Two blank pictures would be equal too, so the shadow's colour must be there to show that
    // text was drawn at all.
    EXPECT_TRUE(Contains(shown, qRgb(1, 0, 0)));
  }
}

TEST(GradientTitle, ShowsOnlyTheLeadingWordsThatFit) {
  InstallFontSubstitutes();
  GradientTitle title;
  title.setFont(PixelFont(QStringLiteral("Arial"), 37, true));
  title.resize(300, 47);
  const QString text = QStringLiteral("Alpha Beta Gamma Delta Epsilon");
  title.setText(text);
  const QString shown = title.shownText();
  const QFontMetrics fm(title.font());
  ASSERT_FALSE(shown.isEmpty());
  // The added space proves two things at once: the cut falls between words, and at least one word
  // was left out.
  EXPECT_TRUE(text.startsWith(shown + QLatin1Char(' '))) << shown.toStdString();
  EXPECT_LE(fm.horizontalAdvance(shown), 300);
  // The shown text plus one more word. For "Alpha Beta", 10 characters, the search starts at 11,
  // behind the space, and finds the space at 16, which gives "Alpha Beta Gamma". That must be too
  // wide, or the title gave up a word early.
  const QString next = text.left(text.indexOf(QLatin1Char(' '), shown.size() + 1));
  EXPECT_GT(fm.horizontalAdvance(next), 300);
  // Resizing alone has to choose the words anew: the text is not set again here, and what was
  // hidden comes back.
  title.resize(2000, 47);
  EXPECT_EQ(title.shownText(), text);
  // A first word wider than the title is kept (cut at the edges), not dropped.
  title.resize(60, 47);
  EXPECT_EQ(title.shownText(), QStringLiteral("Alpha"));
}

TEST(GradientTitle, AmpersandPrefixHidesOneAndUnderlinesTheNext) {
  InstallFontSubstitutes();
  // Each call makes a window and title of its own and returns only the image, so the three texts
  // cannot influence one another.
  const auto draw = [](const QString& text) {
    auto win = Window(549, 60);
    auto* title = new GradientTitle(win.get());
    title->setFont(PixelFont(QStringLiteral("Arial"), 37, true));
    title->setGeometry(0, 0, 549, 47);
    title->setText(text);
    return Grab(*win);
  };
  const int baseline = QFontMetrics(PixelFont(QStringLiteral("Arial"), 37, true)).ascent();
  const QRect above(0, 0, 549, baseline);
  // Starts one row under the baseline row, because the shadow is shifted down by one and may fill
  // that row even without an underline. "A", "B" and "&" do not go lower, so shadow colour in this
  // area means an underline.
  const QRect below(0, baseline + 1, 549, 60 - baseline - 1);
  const QImage ab = draw(QStringLiteral("AB"));
  const QImage prefixed = draw(QStringLiteral("A&B"));
  const QImage doubled = draw(QStringLiteral("A&&B"));
  // A lone prefix draws the same letters as none, plus an underline below them.
  EXPECT_EQ(Find(prefixed.copy(above), qRgb(1, 0, 0)), Find(ab.copy(above), qRgb(1, 0, 0)));
  EXPECT_FALSE(Contains(ab, qRgb(1, 0, 0), below));
  EXPECT_TRUE(Contains(prefixed, qRgb(1, 0, 0), below));
  // Two show one ampersand: wider ink than "AB", nothing underlined.
  EXPECT_GT(Find(doubled, qRgb(1, 0, 0)).width(), Find(ab, qRgb(1, 0, 0)).width() + 10);
  EXPECT_FALSE(Contains(doubled, qRgb(1, 0, 0), below));
}

// ---- image button -----------------------------------------------------------

constexpr QRgb kGreenFace = 0xFF00C800;
// The face, glyph and key colours differ from one another, so one pixel or one colour search tells
// which part was drawn. They carry full alpha, which is why the checks set the alpha bits of a
// pixel before comparing.
constexpr QRgb kDarkFace = 0xFF282828;
constexpr QRgb kCyan = 0xFF00FFFF;
constexpr QRgb kWhite = 0xFFFFFFFF;
constexpr QRgb kOlive = 0xFF808000;

// A 34 x 16 strip: each image an olive key colour with a coloured square.
QPixmap GlyphStrip(int images) {
  // Each image is 17 pixels wide, with its square 4 pixels in from the left and the top. The tests
  // use that offset to work out where the glyph was put.
  QImage strip(17 * images, 16, QImage::Format_RGB32);
  strip.fill(kOlive);
  QPainter p(&strip);
  p.fillRect(4, 4, 9, 8, QColor::fromRgb(kCyan));
  // The second image has a white square instead of a cyan one, so the tests can see which of the
  // two the button chose.
  if (images == 2) p.fillRect(17 + 4, 4, 9, 8, QColor::fromRgb(kWhite));
  return QPixmap::fromImage(strip);
}

// The common set-up: green face while held, dark face otherwise, a caption and a glyph. The parent
// owns the button. The group, the shift of the pressed look and the number of glyph images vary
// between tests.
ImageButton* Button(QWidget* parent, int group, int captionDown = 2, int images = 2) {
  auto* b = new ImageButton(parent);
  // Two pixels wider than the 67-pixel faces, which leaves two columns on the right where the
  // button's background shows.
  b->setGeometry(0, 0, 69, 35);
  b->setFaceHeld(Solid(67, 35, QColor::fromRgb(kGreenFace)));
  b->setFaceUp(Solid(67, 35, QColor::fromRgb(kDarkFace)));
  b->setGlyph(GlyphStrip(images));
  b->setNumGlyphs(images);
  b->setGroupIndex(group);
  b->setCaptionDown(captionDown);
  b->setText(QStringLiteral("Next"));
  b->setFont(PixelFont(QStringLiteral("Liberation Sans"), 11, true));
  return b;
}

// Pixel (1, 1) is in the corner, clear of the centred caption and glyph, so it shows the face
// alone.
QRgb FaceColour(ImageButton& b) { return Grab(b).pixel(1, 1) | 0xFF000000; }

TEST(ImageButton, HeldShowsGreenAndMovingOffThenReleasingDoesNotClick) {
  auto win = Window();
  ImageButton* b = Button(win.get(), 2);
  win->show();
  QSignalSpy clicks(b, &ImageButton::clicked);
  EXPECT_EQ(FaceColour(*b), kDarkFace);
  QTest::mousePress(b, Qt::LeftButton, {}, QPoint(30, 17));
  EXPECT_EQ(b->look(), ImageButton::Look::Held);
  EXPECT_EQ(FaceColour(*b), kGreenFace);
  // The button keeps following the mouse after the press: outside it looks up, and coming back
  // inside makes it held again, without a new press.
  QTest::mouseMove(b, QPoint(200, 90));
  EXPECT_EQ(b->look(), ImageButton::Look::Up);
  EXPECT_EQ(FaceColour(*b), kDarkFace);
  QTest::mouseMove(b, QPoint(10, 10));
  EXPECT_EQ(b->look(), ImageButton::Look::Held);
  // The move before brought the button back to held, so the pointer has to leave once more for the
  // release to happen outside.
  QTest::mouseMove(b, QPoint(200, 90));
  QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(200, 90));
  EXPECT_EQ(clicks.count(), 0);
  EXPECT_FALSE(b->isLatched());
  EXPECT_EQ(FaceColour(*b), kDarkFace);
}

TEST(ImageButton, ClickLatchesThenEmitsAndClickAgainLetsUp) {
  auto win = Window();
  ImageButton* b = Button(win.get(), 1);
  win->show();
  bool latchedAtClick = false;
  // Reads the state from inside the signal. A slot must already find the new latch state, so the
  // button has to change it before it emits.
  QObject::connect(b, &ImageButton::clicked, [&] { latchedAtClick = b->isLatched(); });
  QSignalSpy clicks(b, &ImageButton::clicked);
  QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(30, 17));
  EXPECT_EQ(clicks.count(), 1);
  EXPECT_TRUE(latchedAtClick);
  EXPECT_EQ(b->look(), ImageButton::Look::Latched);
  // Only the held look has the green face; a latched button shows the dark one, just as when it is
  // up.
  EXPECT_EQ(FaceColour(*b), kDarkFace);
  // Pressing a latched button keeps it latched; letting go outside keeps it so.
  QTest::mousePress(b, Qt::LeftButton, {}, QPoint(30, 17));
  EXPECT_EQ(b->look(), ImageButton::Look::Latched);
  QTest::mouseMove(b, QPoint(200, 90));
  QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(200, 90));
  EXPECT_EQ(clicks.count(), 1);
  EXPECT_TRUE(b->isLatched());
  QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(30, 17));
  EXPECT_EQ(clicks.count(), 2);
  // The second click cleared the latch before it emitted, so the slot saw false this time.
  EXPECT_FALSE(latchedAtClick);
  EXPECT_EQ(b->look(), ImageButton::Look::Up);
}

TEST(ImageButton, WithoutAllowAllUpAClickKeepsItLatched) {
  auto win = Window();
  ImageButton* b = Button(win.get(), 1);
  b->setAllowAllUp(false);
  win->show();
  QSignalSpy clicks(b, &ImageButton::clicked);
  QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(30, 17));
  QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(30, 17));
  // The second click does not let the button up, yet it still raises the signal: clicked does not
  // mean that the latch changed.
  EXPECT_EQ(clicks.count(), 2);
  EXPECT_TRUE(b->isLatched());
}

TEST(ImageButton, LatchingReleasesTheGroupInTheSameWindowOnly) {
  auto win = Window();
  auto* panel = new QWidget(win.get());  // buttons may sit on different panels
  ImageButton* back = Button(win.get(), 1);
  ImageButton* print = Button(panel, 1);
  ImageButton* next = Button(win.get(), 2);
  auto other = Window();
  ImageButton* elsewhere = Button(other.get(), 1);
  win->show();
  other->show();
  // Three buttons start latched, and each differs from the one clicked below in one respect: print
  // has another parent, next another group, elsewhere another window. Only print shares both group
  // and window, so only print may be let up.
  print->setLatched(true);
  next->setLatched(true);
  elsewhere->setLatched(true);
  QTest::mouseClick(back, Qt::LeftButton, {}, QPoint(30, 17));
  EXPECT_TRUE(back->isLatched());
  EXPECT_FALSE(print->isLatched());
  EXPECT_TRUE(next->isLatched());
  EXPECT_TRUE(elsewhere->isLatched());
}

TEST(ImageButton, ReleaseLetsALatchedButtonUpAndNothingElse) {
  auto win = Window();
  ImageButton* b = Button(win.get(), 3);
  win->show();
  QSignalSpy clicks(b, &ImageButton::clicked);
  // On a button that is up, release() changes nothing.
  b->release();
  EXPECT_EQ(b->look(), ImageButton::Look::Up);
  QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(30, 17));
  ASSERT_TRUE(b->isLatched());
  b->release();
  EXPECT_EQ(b->look(), ImageButton::Look::Up);
  // The one click is the mouse's own; release() let the button up without raising the signal.
  EXPECT_EQ(clicks.count(), 1);
}

TEST(ImageButton, PressedLooksShiftCaptionAndGlyphByCaptionDown) {
  for (int down : {1, 2}) {
    auto win = Window();
    ImageButton* b = Button(win.get(), 1, down);
    win->show();
    const QRect upGlyph = Find(Grab(*b), kCyan);
    // The caption's colour. Searching for it finds the letters without the sunken copy behind
    // them.
    const QRect upCaption = Find(Grab(*b), qRgb(0, 255, 128));
    ASSERT_FALSE(upGlyph.isNull());
    ASSERT_FALSE(upCaption.isNull());
    EXPECT_EQ(upCaption.right() + 1 <= upGlyph.left(), true);  // caption first
    QTest::mousePress(b, Qt::LeftButton, {}, QPoint(30, 17));
    // Held moves the glyph right and down by captionDown, measured against the up position found
    // above.
    EXPECT_EQ(Find(Grab(*b), kCyan).topLeft(), upGlyph.topLeft() + QPoint(down, down));
    // Let go inside the button, so it latches; the latched look must be shifted by the same amount
    // as the held one.
    QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(30, 17));
    ASSERT_TRUE(b->isLatched());
    const QImage latched = Grab(*b);
    EXPECT_EQ(Find(latched, kCyan).topLeft(), upGlyph.topLeft() + QPoint(down, down)) << down;
    EXPECT_EQ(Find(latched, qRgb(0, 255, 128)).topLeft(), upCaption.topLeft() + QPoint(down, down));
  }
}

TEST(ImageButton, PairIsCentredSunkenWithKeyColourTransparent) {
  auto win = Window();
  ImageButton* b = Button(win.get(), 1);
  win->show();
  const QImage img = Grab(*b);
  EXPECT_FALSE(Contains(img, kOlive));
  EXPECT_TRUE(Contains(img, qRgb(0, 0, 0)));  // the sunken copy
  const QRect caption = Find(img, qRgb(0, 255, 128));
  const QRect glyph = Find(img, kCyan);
  const QFontMetrics fm(b->font());
  // The caption's advance and one 17-pixel image are centred as a pair with no gap between them.
  // What is left of the 69 pixels is halved, rounding down.
  const int pairLeft = (69 - fm.horizontalAdvance(b->text()) - 17) / 2;
  // The cyan square starts 4 pixels inside its image, hence the added 4.
  EXPECT_EQ(glyph.left(), pairLeft + fm.horizontalAdvance(b->text()) + 4);
  EXPECT_GE(caption.left(), pairLeft);
  // The first letter's ink may begin a pixel or two after the place where its advance starts.
  EXPECT_LE(caption.left(), pairLeft + 2);
  // (35 - 16) / 2 gives 9, and the square starts 4 rows into the image, so its top is row 13.
  EXPECT_EQ(glyph.top(), (35 - 16) / 2 + 4);
  // The two columns right of the 67-pixel face show the background colour.
  EXPECT_EQ(img.pixel(68, 17) | 0xFF000000, b->palette().color(QPalette::Button).rgb() | 0xFF000000);
}

// A caption too wide beside its glyph on the face (67 less 2 either side):
// the first of its forms that fits, else the last cut with an ellipsis; the
// drawn caption stays inside the face. text() is always the first form.
TEST(ImageButton, ALongCaptionTakesItsFirstFormThatFitsOrIsCut) {
  struct Case {
    const char16_t* text;
    const char16_t* shown;  // nullptr: cut with an ellipsis
  };
  const Case cases[] = {
      {u"Next", u"Next"},
      {u"Schlie\u00dfen\u009cSchlie\u00df.", u"Schlie\u00df."},
      {u"Fits\u009cF.", u"Fits"},
      {u"Extraordinarily", nullptr},
      {u"Extraordinarily\u009cUnusually long", nullptr},
  };
  for (const Case& c : cases) {
    const QString text = QString::fromUtf16(c.text);
    SCOPED_TRACE(text.toStdString());
    auto win = Window();
    ImageButton* b = Button(win.get(), 2);
    b->setText(text);
    win->show();
    const QFontMetrics fm(b->font());
    const QString shown = b->shownCaption();
    EXPECT_EQ(b->text(), text.section(QChar(0x9C), 0, 0));
    if (c.shown != nullptr) {
      EXPECT_EQ(shown, QString::fromUtf16(c.shown));
    } else {
      EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    }
    EXPECT_LE(fm.horizontalAdvance(shown) + b->glyphWidth(), 67 - 2 * ImageButton::kFaceEdge);
    const QRect caption = Find(Grab(*b), qRgb(0, 255, 128));
    ASSERT_FALSE(caption.isNull());
    EXPECT_GE(caption.left(), ImageButton::kFaceEdge);
    EXPECT_LE(Find(Grab(*b), kCyan).right(), 67 - 1);
  }
}

TEST(ImageButton, DisabledIgnoresTheMouseAndShowsItsDisabledLook) {
  for (int images : {1, 2}) {
    auto win = Window();
    ImageButton* b = Button(win.get(), 2, 1, images);
    win->show();
    QSignalSpy clicks(b, &ImageButton::clicked);
    b->setEnabled(false);
    // Press and release are checked apart: no held look may appear in between, and the release
    // must neither latch nor click.
    QTest::mousePress(b, Qt::LeftButton, {}, QPoint(30, 17));
    EXPECT_EQ(FaceColour(*b), kDarkFace);
    QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(30, 17));
    EXPECT_EQ(clicks.count(), 0);
    EXPECT_FALSE(b->isLatched());
    const QImage img = Grab(*b);
    EXPECT_EQ(b->look(), ImageButton::Look::Disabled);
    EXPECT_FALSE(Contains(img, qRgb(0, 255, 128))) << images;
    EXPECT_FALSE(Contains(img, kCyan)) << images;
    EXPECT_FALSE(Contains(img, kOlive)) << images;
    // With two images the disabled button draws the second, white one. With a single image there
    // is no such stand-alone picture to look for, only the rule above that the normal cyan is
    // gone.
    if (images == 2) {
      EXPECT_TRUE(Contains(img, kWhite));
    }
    // Enabling it again must bring back the normal glyph without any other call.
    b->setEnabled(true);
    EXPECT_EQ(b->look(), ImageButton::Look::Up);
    EXPECT_TRUE(Contains(Grab(*b), kCyan));
  }
}

// Space presses a focused button once per press, as a click does; Enter,
// Escape and Backspace are the window's and never press it.
TEST(ImageButton, OfTheKeysOnlySpacePressesIt) {
  auto win = Window();
  ImageButton* b = Button(win.get(), 2);
  EXPECT_EQ(b->focusPolicy(), Qt::NoFocus);  // a tab stop only where the window makes it one
  b->setFocusPolicy(Qt::TabFocus);
  ImageButton* other = Button(win.get(), 3);
  other->setFocusPolicy(Qt::TabFocus);
  other->move(100, 0);
  win->show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(win.get()));
  b->setFocus();
  QSignalSpy clicks(b, &ImageButton::clicked);
  for (Qt::Key k : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape, Qt::Key_Backspace}) QTest::keyClick(b, k);
  EXPECT_EQ(clicks.count(), 0);
  EXPECT_EQ(b->look(), ImageButton::Look::Up);
  QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), true);
  QApplication::sendEvent(b, &repeat);
  EXPECT_EQ(clicks.count(), 0);
  QTest::keyClick(b, Qt::Key_Space);
  EXPECT_EQ(clicks.count(), 1);
  EXPECT_EQ(b->look(), ImageButton::Look::Latched);
  QTest::keyClick(b, Qt::Key_Space);
  EXPECT_EQ(clicks.count(), 2);
  EXPECT_EQ(b->look(), ImageButton::Look::Up);
  // The mouse presses a button without taking the focus.
  QTest::mouseClick(other, Qt::LeftButton, {}, QPoint(30, 17));
  EXPECT_TRUE(other->isLatched());
  EXPECT_EQ(QApplication::focusWidget(), b);
}

TEST(ImageButton, FocusMarkStandsOutOnEitherFaceAndLeavesTheRestAlone) {
  auto win = Window();
  ImageButton* b = Button(win.get(), 2);
  b->setFocusPolicy(Qt::TabFocus);
  win->show();
  ASSERT_TRUE(QTest::qWaitForWindowActive(win.get()));
  b->clearFocus();  // the window gave it the focus as it became active
  const QImage never = Grab(*b);
  const QRect caption = Find(never, qRgb(0, 255, 128));
  const QRect glyph = Find(never, kCyan);
  b->setFocus();
  const QImage up = Grab(*b);
  const Mark onUp = MeasureMark(never, up);
  ASSERT_FALSE(onUp.box.isNull());
  EXPECT_TRUE(QRect(0, 0, 67, 35).adjusted(1, 1, -1, -1).contains(onUp.box));
  EXPECT_TRUE(onUp.box.adjusted(1, 1, -1, -1).contains(caption | glyph));  // a frame around them
  EXPECT_GE(onUp.covered, 3.0);
  EXPECT_GE(onUp.beside, 3.0);
  // Held, on the green face, while it keeps the focus.
  QTest::mousePress(b, Qt::LeftButton, {}, QPoint(30, 17));
  const QImage heldFocused = Grab(*b);
  b->clearFocus();
  const QImage held = Grab(*b);
  QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(200, 90));
  const Mark onHeld = MeasureMark(held, heldFocused);
  ASSERT_FALSE(onHeld.box.isNull());
  EXPECT_GE(onHeld.covered, 3.0);
  EXPECT_GE(onHeld.beside, 3.0);
  // Without the focus, not a pixel differs from a button that cannot take it.
  EXPECT_EQ(Grab(*b), never);
  b->setFocusPolicy(Qt::NoFocus);
  EXPECT_EQ(Grab(*b), never);
}

// The mark's colour against grounds from white to black: the better of
// black and white always stands out at least 4.5:1.
TEST(FocusMark, BlackOrWhiteStandsOutFromAnyGround) {
  EXPECT_NEAR(ContrastRatio(Qt::black, Qt::white), 21.0, 1e-9);
  EXPECT_NEAR(ContrastRatio(QColor(90, 40, 200), QColor(90, 40, 200)), 1.0, 1e-9);
  EXPECT_NEAR(ContrastRatio(QColor(118, 118, 118), Qt::white), 4.54, 0.01);
  struct Case {
    QColor ground;
    QColor mark;
  };
  for (const Case& c : {Case{Qt::white, Qt::black}, Case{QColor(196, 196, 196), Qt::black},
                        Case{QColor(0x44, 0x45, 0x49), Qt::white}, Case{QColor(0, 200, 0), Qt::black},
                        Case{Qt::red, Qt::black}, Case{Qt::blue, Qt::white}, Case{Qt::black, Qt::white},
                        Case{QColor(116, 116, 116), Qt::white}, Case{QColor(120, 120, 120), Qt::black}}) {
    EXPECT_EQ(FocusMarkColour(c.ground), c.mark) << c.ground.name().toStdString();
    EXPECT_GE(ContrastRatio(FocusMarkColour(c.ground), c.ground), 4.5) << c.ground.name().toStdString();
  }
  for (int grey = 0; grey < 256; ++grey)
    EXPECT_GE(ContrastRatio(FocusMarkColour(QColor(grey, grey, grey)), QColor(grey, grey, grey)), 4.5)
        << grey;
}

// ---- picture ----------------------------------------------------------------

TEST(PictureBox, KeyColourShowsTheTextureEverythingElseIsDrawnAsIs) {
  constexpr QRgb kTexture = 0xFF3050A0;
  struct Case {
    const char* name;
    QRgb key, inner;
  };
  // The box is never told the key colour; with white in one case and black in the other, it has to
  // find it from the picture.
  for (const Case& c : {Case{"white key", 0xFFFFFFFF, 0xFFFF0000}, Case{"framed", 0xFF000000, 0xFF00FF00}}) {
    // A one-pixel frame of the key colour around a 4 x 3 block.
    QImage pic(6, 5, QImage::Format_RGB32);
    pic.fill(c.key);
    // The temporary painter ends with this statement, so the picture is finished before the box
    // receives it.
    QPainter(&pic).fillRect(1, 1, 4, 3, QColor::fromRgb(c.inner));
    TiledPanel panel;
    panel.setTexture(Solid(200, 200, QColor::fromRgb(kTexture)));
    panel.resize(50, 50);
    auto* box = new PictureBox(&panel);
    // With the box at (10, 10), the 6 x 5 picture covers (10, 10) to (15, 14) and its inner block
    // (11, 11) to (14, 13). The four pixels read below are the opposite corners of the two.
    box->move(10, 10);
    box->setPicture(pic);
    EXPECT_EQ(box->size(), QSize(6, 5)) << c.name;
    const QImage img = Grab(panel);
    EXPECT_EQ(img.pixel(10, 10) | 0xFF000000, kTexture) << c.name;
    EXPECT_EQ(img.pixel(15, 14) | 0xFF000000, kTexture) << c.name;
    EXPECT_EQ(img.pixel(11, 11) | 0xFF000000, c.inner) << c.name;
    EXPECT_EQ(img.pixel(14, 13) | 0xFF000000, c.inner) << c.name;
  }
}

TEST(PictureBox, TakesThePicturesExactSize) {
  PictureBox box;
  // A size that the picture must replace, not keep or take as a minimum.
  box.resize(40, 40);
  QImage pic(123, 7, QImage::Format_RGB32);
  pic.fill(Qt::blue);
  box.setPicture(pic);
  EXPECT_EQ(box.size(), QSize(123, 7));
  // A null picture shrinks the box to nothing, the same as clear() does further down.
  box.setPicture(QImage());
  EXPECT_EQ(box.size(), QSize(0, 0));
  box.setPicture(pic);
  box.clear();
  EXPECT_EQ(box.size(), QSize(0, 0));
}

// The key colour rule without a shortcut: an ARGB32 copy with each pixel of
// exactly the bottom-left pixel's colour cleared, then in the format asked.
QImage KeyedByTheRule(const QImage& image, QImage::Format format) {
  QImage out = image.convertToFormat(QImage::Format_ARGB32);
  const QRgb key = out.pixel(0, out.height() - 1);
  for (int y = 0; y < out.height(); ++y)
    for (int x = 0; x < out.width(); ++x)
      if (out.pixel(x, y) == key) out.setPixel(x, y, 0);
  return out.convertToFormat(format);
}

// Every pixel format our bitmaps decode to, and a few Qt converts first,
// keyed alike in both formats asked; the caller's own image is left as it was.
TEST(KeyColour, EveryPixelFormatIsKeyedAsTheRuleKeysIt) {
  QImage rgb(5, 3, QImage::Format_RGB32);
  rgb.fill(qRgb(255, 255, 255));
  rgb.setPixel(1, 1, qRgb(200, 10, 10));
  rgb.setPixel(3, 1, qRgb(254, 255, 255));  // near the key, not it
  // An RGB32 pixel whose alpha byte is not set is still the key colour.
  reinterpret_cast<QRgb*>(rgb.scanLine(0))[4] = 0x00FFFFFF;

  QImage alpha(4, 3, QImage::Format_ARGB32);
  alpha.fill(qRgba(0, 255, 0, 255));
  alpha.setPixel(1, 0, qRgba(255, 0, 0, 128));  // half transparent: premultiplied
  alpha.setPixel(2, 0, qRgba(0, 255, 0, 128));  // the key's colour at another alpha
  alpha.setPixel(3, 2, qRgba(10, 20, 30, 0));

  // Two entries of the key's colour, and a pixel beyond the table's end.
  QImage palette(6, 2, QImage::Format_Indexed8);
  palette.setColorTable({qRgb(0, 0, 128), qRgb(9, 9, 9), qRgb(0, 0, 128), qRgb(255, 255, 0)});
  const uchar indices[2][6] = {{0, 1, 2, 3, 7, 1}, {2, 3, 3, 0, 1, 1}};
  for (int y = 0; y < 2; ++y) std::copy(indices[y], indices[y] + 6, palette.scanLine(y));

  QImage clearPalette = palette.copy();
  clearPalette.setColorTable({qRgba(0, 0, 128, 255), qRgba(90, 9, 9, 100), qRgba(0, 0, 0, 0), qRgb(1, 2, 3)});

  QImage grey(3, 3, QImage::Format_Indexed8);  // no table at all
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 3; ++x) grey.scanLine(y)[x] = static_cast<uchar>(x * 100 + y);
  grey.scanLine(2)[2] = 2;

  QImage mono(9, 2, QImage::Format_Mono);
  mono.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
  mono.fill(0);
  mono.setPixel(3, 0, 1);
  mono.setPixel(8, 1, 1);

  QImage rgb888 = rgb.convertToFormat(QImage::Format_RGB888);
  QImage one(1, 1, QImage::Format_RGB32);
  one.fill(qRgb(1, 2, 3));

  const struct {
    const char* name;
    QImage image;
  } cases[] = {{"RGB32", rgb},   {"ARGB32", alpha},    {"palette", palette}, {"palette with alpha", clearPalette},
               {"grey", grey},   {"mono", mono},       {"RGB888", rgb888},   {"one pixel", one}};
  for (const auto& c : cases) {
    for (const QImage::Format format : {QImage::Format_ARGB32, QImage::Format_ARGB32_Premultiplied}) {
      SCOPED_TRACE(std::string(c.name) + (format == QImage::Format_ARGB32 ? ", ARGB32" : ", premultiplied"));
      const QImage before = c.image.copy();
      const QImage keyed = WithKeyColourTransparent(c.image, format);
      const QImage expected = KeyedByTheRule(c.image, format);
      ASSERT_EQ(keyed.format(), format);
      ASSERT_EQ(keyed.size(), c.image.size());
      for (int y = 0; y < keyed.height(); ++y) {
        const auto* got = reinterpret_cast<const QRgb*>(keyed.constScanLine(y));
        const auto* want = reinterpret_cast<const QRgb*>(expected.constScanLine(y));
        for (int x = 0; x < keyed.width(); ++x) EXPECT_EQ(got[x], want[x]) << x << ", " << y;
      }
      EXPECT_EQ(qAlpha(keyed.pixel(0, keyed.height() - 1)), 0);
      // Compared byte for byte: Qt's comparison looks the palette's pixels up.
      EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(c.image.constBits()), c.image.sizeInBytes()),
                QByteArray(reinterpret_cast<const char*>(before.constBits()), before.sizeInBytes()))
          << "the caller's image changed";
      // Handed over, the same pixels come back.
      EXPECT_TRUE(WithKeyColourTransparent(c.image.copy(), format) == keyed);
    }
  }
  EXPECT_TRUE(WithKeyColourTransparent(QImage()).isNull());
}

// ---- check box --------------------------------------------------------------

TEST(CheckBox, OnlyUserTogglesRaiseChanged) {
  auto win = Window(200, 40);
  auto* box = new CheckBox(win.get());
  box->setGeometry(4, 6, 125, 17);
  box->setText(QStringLiteral("Don't Show This"));
  win->show();
  QSignalSpy changes(box, &CheckBox::changed);
  box->setChecked(true);
  box->setChecked(false);
  // Setting the state from code is silent, so a program can load a saved state without being told
  // of a change by the user.
  EXPECT_EQ(changes.count(), 0);
  bool stateAtSignal = false;
  // Records the state as a slot sees it: the box must be toggled before the signal goes out.
  QObject::connect(box, &CheckBox::changed, [&] { stateAtSignal = box->isChecked(); });
  // The box itself, then the caption: both toggle once.
  QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, 8));
  EXPECT_EQ(changes.count(), 1);
  EXPECT_TRUE(box->isChecked());
  EXPECT_TRUE(stateAtSignal);
  QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(80, 8));
  EXPECT_EQ(changes.count(), 2);
  EXPECT_FALSE(box->isChecked());
  // Neither the right button nor Return toggles; Space is the only key here that does.
  QTest::mouseClick(box, Qt::RightButton, {}, QPoint(80, 8));
  QTest::keyClick(box, Qt::Key_Return);
  EXPECT_EQ(changes.count(), 2);
  QTest::keyClick(box, Qt::Key_Space);
  EXPECT_EQ(changes.count(), 3);
  EXPECT_TRUE(box->isChecked());
  EXPECT_TRUE(box->focusPolicy() & Qt::TabFocus);
}

TEST(CheckBox, DrawsBoxAndCaptionRightOfIt) {
  auto win = Window(200, 40);
  auto* box = new CheckBox(win.get());
  box->setGeometry(0, 0, 125, 17);
  box->setText(QStringLiteral("Don't Show This"));
  box->setFont(PixelFont(QStringLiteral("Liberation Sans"), 11, true));
  QPalette pal = box->palette();
  // Red keeps the caption apart from the white window and from the box, whose colours do not
  // follow this role in a way the test depends on.
  pal.setColor(QPalette::WindowText, Qt::red);
  box->setPalette(pal);
  const QImage img = Grab(*win);
  const QRect red = Find(img, qRgb(255, 0, 0));
  ASSERT_FALSE(red.isNull());
  EXPECT_GE(red.left(), box->captionLeft());
  // The first letter's ink may start up to two pixels after the caption's own left edge.
  EXPECT_LE(red.left(), box->captionLeft() + 2);
  // Transparent: the window's white shows past the caption and left of the box.
  EXPECT_EQ(img.pixel(124, 1) & 0xFFFFFF, 0xFFFFFFu);
  // Row 8 is the middle of the 17, so it crosses the box; the columns before kBoxLeft must still
  // be white.
  for (int x = 0; x < CheckBox::kBoxLeft; ++x) EXPECT_EQ(img.pixel(x, 8) & 0xFFFFFF, 0xFFFFFFu) << x;
  // Something other than white is drawn where the box is.
  bool boxDrawn = false;
  for (int x = CheckBox::kBoxLeft; x < CheckBox::kBoxLeft + CheckBox::kBoxSize; ++x)
    if ((img.pixel(x, 8) & 0xFFFFFF) != 0xFFFFFFu) boxDrawn = true;
  EXPECT_TRUE(boxDrawn);
}

// ---- text line --------------------------------------------------------------

TEST(TextLine, DrawsTheMeasuredLinesOneLineHeightApart) {
  InstallFontSubstitutes();
  auto win = Window(300, 80);
  auto* line = new TextLine(win.get());
  line->setFont(PixelFont(QStringLiteral("MS Sans Serif"), 13, true));
  line->setTextColour(QColor(0, 0, 255));
  const QtFontMetrics fm(line->font());
  // At a width limit of 80 the text does not fit on one line and breaks into two.
  const LineBox box = MeasureLine("Hello wide world", 80, fm);
  ASSERT_EQ(box.lines.size(), 2u);
  // The size and the broken lines both come from the same measurement, so the control draws just
  // what was measured.
  line->setGeometry(0, 0, box.Width, box.Height);
  line->setBrokenLines(box.lines);
  // Two lines of 15 pixels and one spare row above and below, 32 in all. The first line therefore
  // fills rows 1 to 15 and the second rows 16 to 30, the areas searched below.
  EXPECT_EQ(box.Height, 2 * 15 + 2);
  const QImage img = Grab(*win);
  EXPECT_TRUE(Contains(img, qRgb(0, 0, 255), QRect(0, 1, box.Width, 15)));
  EXPECT_TRUE(Contains(img, qRgb(0, 0, 255), QRect(0, 16, box.Width, 15)));
  // The ink stays inside the box: measuring and drawing agree.
  const QRect ink = Find(img, qRgb(0, 0, 255));
  EXPECT_GE(ink.left(), 1);
  EXPECT_LE(ink.right(), box.Width - 1);
}

// ---- scripts and directions ---------------------------------------------------

struct ScriptCase {
  const char* name;
  const char* text;
  bool joined;  // letters take joined forms when shaped
};
const ScriptCase kScripts[] = {
    {"Arabic", "\u0645\u0631\u062d\u0628\u0627 \u0628\u0643\u0645", true},
    {"Persian", "\u062e\u0648\u0634 \u0622\u0645\u062f\u06cc\u062f", true},
    {"Urdu", "\u0622\u067e \u06a9\u0627 \u0627\u0633\u062a\u0642\u0628\u0627\u0644 \u06c1\u06d2", true},
    {"Arabic and Latin", "\u0645\u0631\u062d\u0628\u0627 Brivant", true},
    {"Hebrew and Latin", "\u05e9\u05dc\u05d5\u05dd Brivant", false},
    {"Hebrew with points", "\u05e9\u05b8\u05c1\u05dc\u05d5\u05b9\u05dd", false},
    {"Latin", "Welcome to Brivant", false},
};

std::vector<quint32> GlyphIds(const QFont& font, const QString& text) {
  QTextLayout layout(text, font);
  layout.beginLayout();
  layout.createLine();
  layout.endLayout();
  std::vector<quint32> ids;
  for (const QGlyphRun& run : layout.glyphRuns())
    for (quint32 id : run.glyphIndexes()) ids.push_back(id);
  return ids;
}

// The line font shapes what needs it and keeps the fast path only where
// nothing does; measuring gives what the shaped drawing takes.
TEST(TextLine, EveryScriptIsShapedAsItMustBe) {
  InstallFontSubstitutes();
  const QFont line = LineFont(PixelFont(QStringLiteral("MS Sans Serif"), 13, true));
  const QtFontMetrics metrics(line);
  for (const ScriptCase& c : kScripts) {
    SCOPED_TRACE(c.name);
    const QString text = QString::fromUtf8(c.text);
    const QFont used = RunFont(line, text);
    EXPECT_EQ(used == line, std::string_view(c.name) == "Latin");
    EXPECT_FALSE(used.kerning());
    // Joined scripts: the shaped glyphs are not the isolated letters the
    // unshaped font gives.
    if (c.joined) {
      EXPECT_NE(GlyphIds(used, text), GlyphIds(line, text));
    }
    const std::u32string chars = text.toStdU32String();
    EXPECT_EQ(metrics.advance(chars), QFontMetrics(used).horizontalAdvance(text));
  }
}

// A line's drawing: shaped, in the text's own direction, from the box's left
// edge, inside the box the layout measured; the unshaped drawing differs for
// joined scripts, the left-to-right one for a line that starts right-to-left.
TEST(TextLine, DrawsEachScriptShapedInItsOwnDirection) {
  InstallFontSubstitutes();
  const QFont font = LineFont(PixelFont(QStringLiteral("MS Sans Serif"), 13, true));
  const auto reference = [&](const QString& text, const QFont& f, Qt::LayoutDirection direction, QSize size) {
    QImage img(size, QImage::Format_RGB32);
    img.fill(qRgb(255, 255, 255));
    QPainter p(&img);
    p.setFont(f);
    p.setPen(QColor(0, 0, 255));
    p.setLayoutDirection(direction);
    p.drawText(QPoint(1, 1 + QFontMetrics(f).ascent()), text);
    return img;
  };
  for (const ScriptCase& c : kScripts) {
    SCOPED_TRACE(c.name);
    const QString text = QString::fromUtf8(c.text);
    auto win = Window(400, 40);
    QPalette white = win->palette();
    white.setColor(QPalette::Window, Qt::white);
    win->setPalette(white);
    win->setAutoFillBackground(true);
    auto* line = new TextLine(win.get());
    line->setFont(font);
    line->setTextColour(QColor(0, 0, 255));
    const LineBox box = MeasureLine(text.toStdString(), 380, QtFontMetrics(font));
    ASSERT_EQ(box.lines.size(), 1u);
    line->setGeometry(0, 0, box.Width, box.Height);
    line->setBrokenLines(box.lines);
    const QImage img = Grab(*win);
    const QImage shaped = reference(text, RunFont(font, text), Qt::LayoutDirectionAuto, img.size());
    EXPECT_TRUE(img == shaped);
    const QRect ink = Find(img, qRgb(0, 0, 255));
    ASSERT_FALSE(ink.isNull());
    EXPECT_LE(ink.right(), box.Width);
    if (c.joined) {
      EXPECT_FALSE(img == reference(text, font, Qt::LayoutDirectionAuto, img.size()));
    }
    if (text.isRightToLeft() && text.contains(QLatin1Char('B'))) {
      EXPECT_FALSE(img == reference(text, RunFont(font, text), Qt::LeftToRight, img.size()));
    }
  }
}

// The title: drawn once, the shadow exactly the letters one pixel down and
// right, in the text's own word order, whatever direction the widgets around
// it take.
TEST(GradientTitle, ShadowLiesExactlyUnderTheLettersInEveryScript) {
  InstallFontSubstitutes();
  for (const ScriptCase& c : kScripts) {
    for (const Qt::LayoutDirection around : {Qt::LeftToRight, Qt::RightToLeft}) {
      SCOPED_TRACE(std::string(c.name) + (around == Qt::RightToLeft ? ", right-to-left widget" : ""));
      // Painted as the window paints it, into the window's own painter.
      const auto draw = [&](Qt::LayoutDirection direction) {
        auto win = Window(549, 47);
        QPalette white = win->palette();
        white.setColor(QPalette::Window, Qt::white);
        win->setPalette(white);
        win->setAutoFillBackground(true);
        win->setLayoutDirection(direction);
        auto* title = new GradientTitle(win.get());
        title->setFont(PixelFont(QStringLiteral("Arial"), 37, true));
        title->setGeometry(0, 0, 549, 47);
        title->setText(QString::fromUtf8(c.text));
        return Grab(*win);
      };
      const QImage img = draw(around);
      EXPECT_TRUE(img == draw(Qt::LeftToRight)) << "the widget's direction changed the title";
      // Fully covered, up to the rounding of smoothed edges: a letter pixel is
      // (255, g, 0), the shadow alone (1, 0, 0); under either no white shows,
      // so blue stays near 0.
      const auto covered = [&](int x, int y) { return qBlue(img.pixel(x, y)) <= 8; };
      const auto letter = [&](int x, int y) { return qRed(img.pixel(x, y)) >= 250 && covered(x, y); };
      const auto shadow = [&](int x, int y) {
        const QRgb px = img.pixel(x, y);
        return qRed(px) <= 3 && qGreen(px) <= 2 && qBlue(px) <= 2;
      };
      int letters = 0, shadows = 0, bare = 0, stray = 0;
      for (int y = 0; y + 1 < img.height(); ++y) {
        for (int x = 0; x + 1 < img.width(); ++x) {
          if (letter(x, y) && qBlue(img.pixel(x, y)) == 0) {
            ++letters;
            if (!covered(x + 1, y + 1)) ++bare;  // no shadow under the letter
          }
          if (shadow(x + 1, y + 1)) {
            ++shadows;
            if (!letter(x, y)) ++stray;  // shadow without its letter
          }
        }
      }
      EXPECT_EQ(bare, 0);
      EXPECT_EQ(stray, 0);
      EXPECT_GT(letters, 50);
      EXPECT_GT(shadows, 20);
    }
  }
}

TEST(TextLine, UnderlinesThePrefixedCharacterOnly) {
  InstallFontSubstitutes();
  auto win = Window(300, 40);
  auto* line = new TextLine(win.get());
  line->setFont(PixelFont(QStringLiteral("MS Sans Serif"), 13, true));
  line->setTextColour(QColor(0, 0, 255));
  const QtFontMetrics fm(line->font());
  const LineBox box = MeasureLine("a&bc", 200, fm);
  ASSERT_EQ(box.lines.size(), 1u);
  line->setGeometry(0, 0, box.Width, box.Height);
  line->setBrokenLines(box.lines);
  const QImage img = Grab(*win);
  const QFontMetrics qfm(line->font());
  // The text starts at column 1, so "a" ends at 1 + a and "b" runs from there to 1 + ab.
  const int a = qfm.horizontalAdvance(QStringLiteral("a"));
  const int ab = qfm.horizontalAdvance(QStringLiteral("ab"));
  // Some row below the baseline is text colour all along "b" and not along "a".
  const auto solid = [&](int y, int from, int to) {
    for (int x = from; x < to; ++x)
      if ((img.pixel(x, y) & 0xFFFFFF) != 0x0000FFu) return false;
    return true;
  };
  int underB = 0, underA = 0;
  // The line starts at row 1, so the first row under its baseline is 1 + ascent. The loop stops at
  // the bottom of the line.
  for (int y = 1 + qfm.ascent(); y < 1 + qfm.height(); ++y) {
    // Each true counts as one row. A pixel is left off at both ends of "b", so a blended end does
    // not hide the underline.
    underB += solid(y, 1 + a + 1, 1 + ab - 1);
    underA += solid(y, 2, a);
  }
  EXPECT_GE(underB, 1);
  EXPECT_EQ(underA, 0);
}

TEST(TextLine, AnUnderlinedFontUnderlinesTheWholeLine) {
  InstallFontSubstitutes();
  auto win = Window(300, 40);
  auto* line = new TextLine(win.get());
  QFont f = PixelFont(QStringLiteral("MS Sans Serif"), 13, true);
  f.setUnderline(true);
  line->setFont(f);
  line->setTextColour(QColor(0, 0, 255));
  const LineBox box = MeasureLine("go there", 200, QtFontMetrics(line->font()));
  line->setGeometry(0, 0, box.Width, box.Height);
  line->setBrokenLines(box.lines);
  const QImage img = Grab(*win);
  const QFontMetrics qfm(line->font());
  // The largest number of text-coloured pixels in one row below the baseline. The space between
  // the words counts too, so only an underline drawn through the whole line comes close to the
  // full width.
  int longest = 0;
  for (int y = 1 + qfm.ascent(); y < 1 + qfm.height(); ++y) {
    int blue = 0;
    for (int x = 0; x < box.Width; ++x) blue += (img.pixel(x, y) & 0xFFFFFF) == 0x0000FFu;
    longest = std::max(longest, blue);
  }
  // Four pixels are allowed for the free columns at the sides of the box.
  EXPECT_GE(longest, box.Width - 4);
}

TEST(TextLine, ALeftClickRaisesClicked) {
  auto win = Window();
  auto* line = new TextLine(win.get());
  line->setGeometry(10, 10, 100, 18);
  win->show();
  QSignalSpy clicks(line, &TextLine::clicked);
  QTest::mouseClick(line, Qt::RightButton, {}, QPoint(5, 5));
  EXPECT_EQ(clicks.count(), 0);
  // Near the far corner of a line that has no text: the whole area takes the click, not just the
  // ink.
  QTest::mouseClick(line, Qt::LeftButton, {}, QPoint(95, 15));
  EXPECT_EQ(clicks.count(), 1);
}

TEST(TextLine, LabelShowsOneAmpersandForTwoAndSizesToIt) {
  InstallFontSubstitutes();
  TextLine label;
  label.setFont(PixelFont(QStringLiteral("MS Sans Serif"), 11, true));
  label.setAutoSize(true);
  label.setText(QStringLiteral("A&&B"));
  const QFontMetrics fm(label.font());
  // The automatic size is the bare advance and height of the text as shown, with one ampersand,
  // and has no spare rows such as a measured line box has.
  EXPECT_EQ(label.size(), QSize(fm.horizontalAdvance(QStringLiteral("A&B")), fm.height()));
  // A new text has to resize the label at once, with no further call.
  label.setText(QStringLiteral("Screen On Startup"));
  EXPECT_EQ(label.width(), fm.horizontalAdvance(QStringLiteral("Screen On Startup")));
}

// ---- pointer ----------------------------------------------------------------

TEST(HandCursor, NumberSelectsArrowOrTheBuiltInHand) {
  EXPECT_EQ(CursorForNumber(0).shape(), Qt::ArrowCursor);
  // A number that has no cursor of its own here falls back to the arrow.
  EXPECT_EQ(CursorForNumber(1).shape(), Qt::ArrowCursor);
  const QCursor hand = CursorForNumber(crHandPoint);
  EXPECT_EQ(hand.shape(), Qt::BitmapCursor);
  EXPECT_EQ(hand.hotSpot(), QPoint(6, 16));
  EXPECT_EQ(hand.pixmap().size(), QSize(32, 32));
}

// Stored as a BMP with a key colour: the hand on a clear ground, nothing of
// the key left, the hot spot on the black outline of the fingertip.
TEST(HandCursor, IsTheDrawnHandOnAClearGround) {
  const QImage hand = CursorForNumber(crHandPoint).pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
  // Alpha is part of each entry, so the exact set below also rules out half-transparent edges and
  // any remains of the key colour.
  std::set<QRgb> colours;
  for (int y = 0; y < hand.height(); ++y)
    for (int x = 0; x < hand.width(); ++x) colours.insert(hand.pixel(x, y));
  EXPECT_EQ(colours, (std::set<QRgb>{qRgba(0, 0, 0, 0), qRgb(0, 0, 0), qRgb(255, 255, 255)}));
  EXPECT_EQ(hand.pixel(6, 16), qRgb(0, 0, 0));
  EXPECT_EQ(hand.pixel(0, 0), qRgba(0, 0, 0, 0));
  EXPECT_EQ(hand.pixel(0, 31), qRgba(0, 0, 0, 0));
}

// ---- the program icon -------------------------------------------------------

// Compiled in as keyed BMPs, the icon is shown exactly as the PNGs desktops
// get, transparency included.
TEST(OwnKeyedPixmap, IconIsTheDesktopIconPixelForPixel) {
  for (const int size : {16, 32}) {
    SCOPED_TRACE(size);
    const QImage shown = OwnKeyedPixmap(QStringLiteral(":/brv/mainicon%1.bmp").arg(size))
                             .toImage()
                             .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Read from the source tree, whose path is compiled in, so the tree must be there when the
    // test runs. The format is named, so the reader does not have to work it out.
    QImageReader reader(QStringLiteral(BRV_SOURCE_DIR "/resources/images/mainicon%1.png").arg(size), "png");
    const QImage desktop = reader.read().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // A failed read gives a null image of size 0 x 0; the check then stops the test and prints the
    // reader's reason.
    ASSERT_EQ(desktop.size(), QSize(size, size)) << qPrintable(reader.errorString());
    EXPECT_TRUE(shown == desktop);
    EXPECT_EQ(shown.pixel(0, 0), 0u);  // the ground is clear
  }
}

// A name that is not one of ours gives nothing, and a later good read is not
// spoiled by it.
TEST(OwnKeyedPixmap, MissingImageIsNull) {
  EXPECT_TRUE(OwnKeyedPixmap(QStringLiteral(":/brv/no-such-image.bmp")).isNull());
  EXPECT_FALSE(OwnKeyedPixmap(QStringLiteral(":/brv/mainicon16.bmp")).isNull());
}

}  // namespace
}  // namespace brv
