#include "gradienttitle.h"

#include <QAccessible>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QStringList>
#include <algorithm>
#include <cmath>

#include "mnemonic.h"

namespace brv {

namespace {

constexpr int kBands = 16;
constexpr int kFlags =
    Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine | Qt::TextShowMnemonic | Qt::TextExpandTabs;
const QColor kShadow(1, 0, 0);
// Pixels that smoothing may add beside a glyph's outline.
constexpr int kFringe = 2;

int bandTop(int k, int height) {
  return static_cast<int>(std::lround(static_cast<double>(k) * height / kBands));
}

}  // namespace

GradientTitle::GradientTitle(QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void GradientTitle::setText(const QString& text) {
  if (text == text_) return;  // the same title is not painted again
  text_ = text;
  update();
  if (!QAccessible::isActive()) return;  // see TextLine::nameChanged
  QAccessibleEvent event(this, QAccessible::NameChanged);
  QAccessible::updateAccessibility(&event);
}

// One line of text in the height the window gives the title: the text never
// changes it, so the page below starts at the same place on every page.
QSize GradientTitle::sizeHint() const {
  const QFontMetrics fm(font());
  return {fm.horizontalAdvance(ShownMnemonicText(text_)), height()};
}

QSize GradientTitle::minimumSizeHint() const { return {0, sizeHint().height()}; }

QColor GradientTitle::bandColour(int y, int height) {
  int k = 0;
  while (k < kBands - 1 && y >= bandTop(k + 1, height)) ++k;
  return QColor(255, 255 - 17 * k, 0);
}

QString GradientTitle::shownText() const {
  const QFontMetrics fm(font());
  const auto fits = [&](const QString& s) { return fm.horizontalAdvance(ShownMnemonicText(s)) <= width(); };
  if (fits(text_)) return text_;
  // Keep words from the start while the line still fits; a first word wider
  // than the title stays (cut at the edges) rather than showing nothing.
  const QStringList words = text_.split(QLatin1Char(' '));
  QString shown = words.front();
  for (qsizetype i = 1; i < words.size(); ++i) {
    const QString longer = shown + QLatin1Char(' ') + words[i];
    if (!fits(longer)) break;
    shown = longer;
  }
  return shown;
}

void GradientTitle::paintEvent(QPaintEvent*) {
  const QString shown = shownText();
  if (shown.isEmpty() || width() <= 0 || height() <= 0) return;

  // The letters are laid out and drawn once, as a mask in the text's own
  // direction; the shadow is that mask one pixel down and right, so it lies
  // exactly under the letters whatever the script or the word order. The
  // mask covers only the columns the letters can reach, their line and the
  // font's largest overhang either side: one of the whole title (103 KB)
  // made the peak memory at the first frame 0.1 MB higher.
  const QFontMetrics fm(font());
  const QRect line = fm.boundingRect(rect(), kFlags, shown);
  const int left = line.left() + std::min(0, fm.minLeftBearing()) - kFringe;
  const int right = line.right() - std::min(0, fm.minRightBearing()) + kFringe;
  const QRect box = QRect(QPoint(left, 0), QPoint(right, height() - 1)) & rect();
  if (box.isEmpty()) return;
  QImage letters(box.size(), QImage::Format_ARGB32_Premultiplied);
  letters.fill(Qt::transparent);
  QPainter lp(&letters);
  lp.setLayoutDirection(Qt::LayoutDirectionAuto);
  lp.translate(-box.topLeft());
  lp.setFont(font());
  lp.setPen(Qt::black);
  lp.drawText(rect(), kFlags, shown);
  lp.setCompositionMode(QPainter::CompositionMode_SourceIn);
  QImage shadow = letters.copy();
  QPainter sp(&shadow);
  sp.setCompositionMode(QPainter::CompositionMode_SourceIn);
  sp.fillRect(shadow.rect(), kShadow);
  sp.end();
  for (int k = 0; k < kBands; ++k) {
    const int top = bandTop(k, height());
    lp.fillRect(0, top, width(), bandTop(k + 1, height()) - top, QColor(255, 255 - 17 * k, 0));
  }
  lp.end();

  QPainter p(this);
  p.drawImage(box.topLeft() + QPoint(1, 1), shadow);
  p.drawImage(box.topLeft(), letters);
}

void GradientTitle::changeEvent(QEvent* event) {
  pixelFont_.onChange(*this, *event);
  QWidget::changeEvent(event);
}

}  // namespace brv
