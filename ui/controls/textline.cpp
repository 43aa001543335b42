#include "textline.h"

#include <QAccessible>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <utility>

#include "focusmark.h"
#include "mnemonic.h"
#include "qtfontmetrics.h"

namespace brv {

namespace {
constexpr int kLabelFlags = Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignTop | Qt::TextSingleLine |
                            Qt::TextShowMnemonic | Qt::TextExpandTabs;

// Where the characters from `from` to `to` of a shaped run are drawn: in a
// right-to-left or joined run the logical order is not the visual one.
std::pair<int, int> ShapedColumns(const QFont& font, const QString& run, int from, int to) {
  QTextLayout layout(run, font);
  QTextOption option;
  option.setTextDirection(Qt::LayoutDirectionAuto);
  layout.setTextOption(option);
  layout.beginLayout();
  QTextLine line = layout.createLine();
  layout.endLayout();
  const auto a = static_cast<int>(std::lround(line.cursorToX(from)));
  const auto b = static_cast<int>(std::lround(line.cursorToX(to)));
  return {std::min(a, b), std::max(a, b)};
}

}  // namespace

TextLine::TextLine(QWidget* parent) : QWidget(parent) {}

void TextLine::setBrokenLines(const std::vector<BrokenLine>& lines) {
  // A line the next page shows alike is not painted again.
  if (text_.isEmpty() && lines == lines_) return;
  // Copied into the lines it held, whose strings keep their room: 10K of
  // the 4.67M instructions of the benchmark's page change.
  lines_ = lines;
  text_.clear();
  update();
  nameChanged();
}

void TextLine::setText(const QString& text) {
  text_ = text;
  lines_.clear();
  fitText();
  update();
  nameChanged();
}

// Screen readers read the shown text as the line's name. Without one
// listening, Qt would still look up the line's interface for each event:
// 7K of the 4.66M instructions of the benchmark's page change.
void TextLine::nameChanged() {
  if (!QAccessible::isActive()) return;
  QAccessibleEvent event(this, QAccessible::NameChanged);
  QAccessible::updateAccessibility(&event);
}

void TextLine::setLinkTarget(int page) {
  linkTarget_ = page;
  // Tab reaches a link; a click follows it without taking the focus.
  setFocusPolicy(page > 0 ? Qt::TabFocus : Qt::NoFocus);
}

void TextLine::setAutoSize(bool on) {
  autoSize_ = on;
  fitText();
}

void TextLine::setTextColour(const QColor& color) {
  QPalette pal = palette();
  pal.setColor(QPalette::WindowText, color);
  setPalette(pal);
  update();
}

QSize TextLine::sizeHint() const {
  if (text_.isEmpty()) return QWidget::sizeHint();
  const QString shown = ShownMnemonicText(text_);
  const QFontMetrics fm(RunFont(font(), shown));
  return {fm.horizontalAdvance(shown), fm.height()};
}

void TextLine::fitText() {
  if (autoSize_ && !text_.isEmpty()) resize(sizeHint());
}

TextLine::Shown TextLine::shown() const {
  Shown out;
  if (lines_.empty()) {
    out.text = ShownMnemonicText(text_);
    out.runs.push_back({0, static_cast<int>(out.text.size()), QPoint(0, 0), {}});
    return out;
  }
  // One pixel in from the box, one font line apart, as measured.
  const int lineHeight = QFontMetrics(font()).height();
  for (std::size_t k = 0; k < lines_.size(); ++k) {
    if (k > 0) out.text += QLatin1Char(' ');
    for (std::size_t r = 0; r < lines_[k].runs.size(); ++r) {
      if (r > 0) out.text += QLatin1Char('\t');
      const TextRun& run = lines_[k].runs[r];
      Run shown{
          static_cast<int>(out.text.size()), 0, QPoint(1 + run.x, 1 + static_cast<int>(k) * lineHeight), {}};
      for (std::size_t i : run.underlined) {
        // Offsets count UTF-16 units, as the text does.
        if (i < run.text.size())
          shown.marked.push_back(
              shown.start +
              static_cast<int>(QString::fromUcs4(run.text.data(), static_cast<qsizetype>(i)).size()));
      }
      out.text += QString::fromUcs4(run.text.data(), static_cast<qsizetype>(run.text.size()));
      shown.length = static_cast<int>(out.text.size()) - shown.start;
      out.runs.push_back(std::move(shown));
    }
  }
  return out;
}

QRect TextLine::characterBox(const Shown& shown, int offset) const {
  const int height = QFontMetrics(font()).height();
  for (const Run& run : shown.runs) {
    if (offset < run.start || offset >= run.start + run.length) continue;
    const QString s = shown.text.mid(run.start, run.length);
    const int at = offset - run.start;
    const int size = s.at(at).isHighSurrogate() && at + 1 < s.size() ? 2 : 1;
    if (!NeedsNoShaping(s)) {
      const auto [left, right] = ShapedColumns(RunFont(font(), s), s, at, at + size);
      return {run.origin + QPoint(left, 0), QSize(right - left, height)};
    }
    const QFontMetrics fm(font());
    const int left = fm.horizontalAdvance(s.left(at));
    const int right = fm.horizontalAdvance(s.left(at + size));
    return {run.origin + QPoint(left, 0), QSize(right - left, height)};
  }
  return {};
}

void TextLine::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // Each line in its own direction, as the title: a line that starts
  // right-to-left reads right-to-left, still from the box's left edge.
  p.setLayoutDirection(Qt::LayoutDirectionAuto);
  p.setPen(textColour());
  const Shown laid = shown();
  const QFontMetrics fm(font());
  if (lines_.empty()) {
    p.setFont(RunFont(font(), text_));
    if (!text_.isEmpty()) p.drawText(rect(), kLabelFlags, text_);
  } else {
    for (const Run& run : laid.runs) {
      const QString s = laid.text.mid(run.start, run.length);
      const QFont runFont = RunFont(font(), s);
      p.setFont(runFont);
      const QPoint at(run.origin.x(), run.origin.y() + fm.ascent());
      // Prefixed characters: the same run drawn underlined, clipped to their
      // columns, so each pixel is drawn once and the glyphs stay where the
      // unbroken run puts them.
      QRegion marked;
      for (int i : run.marked) marked += characterBox(laid, i);
      if (marked.isEmpty()) {
        p.drawText(at, s);
        continue;
      }
      p.setClipRegion(QRegion(rect()) - marked);
      p.drawText(at, s);
      p.setClipRegion(marked);
      QFont underlinedFont = runFont;
      underlinedFont.setUnderline(true);
      p.setFont(underlinedFont);
      p.drawText(at, s);
      p.setClipping(false);
    }
  }
  if (hasFocus()) {
    QRect around;
    for (const Run& run : laid.runs) {
      const QString s = laid.text.mid(run.start, run.length);
      around |= QRect(run.origin, QSize(QFontMetrics(RunFont(font(), s)).horizontalAdvance(s), fm.height()));
    }
    DrawFocusMark(p, around.adjusted(-1, -1, 1, 1) & rect(), palette().color(QPalette::Window));
  }
}

void TextLine::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) pressed_ = true;
}

void TextLine::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !pressed_) return;
  pressed_ = false;
  if (rect().contains(event->position().toPoint())) emit clicked();
}

// Keys come here only while the line has the focus. Space on a link follows
// it, once per press, as a click does. Any key ends here: one that changed
// the page has moved the focus to the pane around the line, which would
// otherwise take the same key again.
void TextLine::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Space && linkTarget_ > 0 && !event->isAutoRepeat()) emit clicked();
}

void TextLine::focusInEvent(QFocusEvent* event) {
  update();
  QWidget::focusInEvent(event);
}

void TextLine::focusOutEvent(QFocusEvent* event) {
  update();
  QWidget::focusOutEvent(event);
}

void TextLine::changeEvent(QEvent* event) {
  pixelFont_.onChange(*this, *event);
  if (event->type() == QEvent::FontChange) fitText();
  QWidget::changeEvent(event);
}

}  // namespace brv
