#pragma once
#include <QColor>
#include <QString>
#include <QWidget>
#include <vector>

#include "measure.h"
#include "pixelfont.h"

namespace brv {

// A transparent text control. A page line draws the broken lines the layout
// measured, in the box the window gives it; a plain label draws `text` on one
// line with the ampersand prefix. Either way a left click raises clicked().
// A link takes the focus by Tab (never by the mouse), shows a focus mark
// while it has it, and Space then raises clicked() as a click does.
class TextLine : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QString text READ text WRITE setText)
  Q_PROPERTY(bool autoSize READ autoSize WRITE setAutoSize)
  Q_PROPERTY(QColor textColour READ textColour WRITE setTextColour)
  Q_PROPERTY(int fontPixelSize READ fontPixelSize WRITE setFontPixelSize)

 public:
  explicit TextLine(QWidget* parent = nullptr);

  // Page line: draws exactly these lines; the size stays the window's.
  void setBrokenLines(const std::vector<BrokenLine>& lines);
  const std::vector<BrokenLine>& brokenLines() const { return lines_; }

  // Plain label: replaces any broken lines.
  QString text() const { return text_; }
  void setText(const QString& text);
  bool autoSize() const { return autoSize_; }
  void setAutoSize(bool on);

  // The page a click leads to (the line's tag); above 0 the line is a link.
  int linkTarget() const { return linkTarget_; }
  void setLinkTarget(int page);

  // What the line shows, as it is drawn: the text (broken lines joined by a
  // blank, the stretches of a line by a tab; a label's caption without its
  // prefix marks) and where each stretch of it lies. The painter draws from
  // it and assistive tools read it, so both always agree.
  struct Run {
    int start = 0;  // offset into text
    int length = 0;
    QPoint origin;            // top left of the stretch's first character
    std::vector<int> marked;  // offsets into text of the underlined characters
  };
  struct Shown {
    QString text;
    std::vector<Run> runs;
  };
  Shown shown() const;
  // Where character `offset` of shown().text is drawn in the line; empty for
  // the blank or tab between two stretches, which is not drawn.
  QRect characterBox(const Shown& shown, int offset) const;

  // The palette's window text colour, which the text is drawn in.
  QColor textColour() const { return palette().color(QPalette::WindowText); }
  void setTextColour(const QColor& color);
  int fontPixelSize() const { return pixelFont_.size(); }
  void setFontPixelSize(int px) { pixelFont_.set(*this, px); }

  QSize sizeHint() const override;

 signals:
  void clicked();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void fitText();
  void nameChanged();

  std::vector<BrokenLine> lines_;
  QString text_;
  bool autoSize_ = false;
  int linkTarget_ = 0;
  bool pressed_ = false;
  PixelFontKeeper pixelFont_;
};

}  // namespace brv
