#include "textline.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "mnemonic.h"

namespace brv {

namespace {
constexpr int kLabelFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine |
                            Qt::TextShowMnemonic | Qt::TextExpandTabs;
}

TextLine::TextLine(QWidget* parent) : QWidget(parent) {}

void TextLine::setBrokenLines(std::vector<BrokenLine> lines) {
  lines_ = std::move(lines);
  text_.clear();
  update();
}

void TextLine::setText(const QString& text) {
  text_ = text;
  lines_.clear();
  fitText();
  update();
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
  const int underlineGap = fm.underlinePos();
  const int underlineWidth = std::max(1, fm.lineWidth());
  for (std::size_t k = 0; k < lines_.size(); ++k) {
    const int baseline = 1 + static_cast<int>(k) * fm.height() + fm.ascent();
    for (const TextRun& run : lines_[k].runs) {
      const QString s = QString::fromUcs4(run.text.data(), static_cast<qsizetype>(run.text.size()));
      const int x = 1 + run.x;
      p.drawText(x, baseline, s);
      for (std::size_t i : run.underlined) {
        if (i >= run.text.size()) continue;
        const QString before = QString::fromUcs4(run.text.data(), static_cast<qsizetype>(i));
        const QString upTo = QString::fromUcs4(run.text.data(), static_cast<qsizetype>(i + 1));
        const int left = x + fm.horizontalAdvance(before);
        const int right = x + fm.horizontalAdvance(upTo);
        p.fillRect(left, baseline + underlineGap, right - left, underlineWidth, textColor());
      }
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
