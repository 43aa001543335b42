#include "textline.h"

#include <QAccessible>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>

#include "mnemonic.h"

namespace brv {

namespace {
constexpr int kLabelFlags =
    Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | Qt::TextShowMnemonic | Qt::TextExpandTabs;
}

TextLine::TextLine(QWidget* parent) : QWidget(parent) {}

void TextLine::setBrokenLines(std::vector<BrokenLine> lines) {
  // A line the next page shows alike is not painted again.
  if (text_.isEmpty() && lines == lines_) return;
  lines_ = std::move(lines);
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

// Screen readers read the shown text as the line's name.
void TextLine::nameChanged() {
  QAccessibleEvent event(this, QAccessible::NameChanged);
  QAccessible::updateAccessibility(&event);
}

void TextLine::setAutoSize(bool on) {
  autoSize_ = on;
  fitText();
}

void TextLine::setTextColor(const QColor& color) {
  QPalette pal = palette();
  pal.setColor(QPalette::WindowText, color);
  setPalette(pal);
  update();
}

QSize TextLine::sizeHint() const {
  if (text_.isEmpty()) return QWidget::sizeHint();
  const QFontMetrics fm(font());
  return {fm.horizontalAdvance(ShownMnemonicText(text_)), fm.height()};
}

void TextLine::fitText() {
  if (autoSize_ && !text_.isEmpty()) resize(sizeHint());
}

void TextLine::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setFont(font());
  p.setPen(textColor());
  if (lines_.empty()) {
    if (!text_.isEmpty()) p.drawText(rect(), kLabelFlags, text_);
    return;
  }
  // Same metrics as the measuring, so every run lands where it was measured.
  const QFontMetrics fm(font());
  QFont underlinedFont = font();
  underlinedFont.setUnderline(true);
  for (std::size_t k = 0; k < lines_.size(); ++k) {
    const int top = 1 + static_cast<int>(k) * fm.height();
    const int baseline = top + fm.ascent();
    for (const TextRun& run : lines_[k].runs) {
      const QString s = QString::fromUcs4(run.text.data(), static_cast<qsizetype>(run.text.size()));
      const int x = 1 + run.x;
      // Prefixed characters: the same run drawn underlined, clipped to their
      // columns, so each pixel is drawn once and the glyphs stay where the
      // unbroken run puts them.
      QRegion marked;
      for (std::size_t i : run.underlined) {
        if (i >= run.text.size()) continue;
        const int left = fm.horizontalAdvance(QString::fromUcs4(run.text.data(), static_cast<qsizetype>(i)));
        const int right =
            fm.horizontalAdvance(QString::fromUcs4(run.text.data(), static_cast<qsizetype>(i + 1)));
        marked += QRect(x + left, top, right - left, fm.height());
      }
      if (marked.isEmpty()) {
        p.drawText(x, baseline, s);
        continue;
      }
      p.setClipRegion(QRegion(rect()) - marked);
      p.drawText(x, baseline, s);
      p.setClipRegion(marked);
      p.setFont(underlinedFont);
      p.drawText(x, baseline, s);
      p.setFont(font());
      p.setClipping(false);
    }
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

void TextLine::changeEvent(QEvent* event) {
  pixelFont_.onChange(*this, *event);
  if (event->type() == QEvent::FontChange) fitText();
  QWidget::changeEvent(event);
}

}  // namespace brv
