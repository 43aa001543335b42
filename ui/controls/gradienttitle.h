#pragma once
#include <QString>
#include <QWidget>

#include "pixelfont.h"

namespace brv {

// The page title: one centred line whose letters run through 16 bands from
// yellow (top) to red (bottom) over a near-black shadow; transparent elsewhere.
// The bands span the height it is given, whatever the text.
class GradientTitle : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QString text READ text WRITE setText)
  Q_PROPERTY(int fontPixelSize READ fontPixelSize WRITE setFontPixelSize)

 public:
  explicit GradientTitle(QWidget* parent = nullptr);

  QString text() const { return text_; }
  void setText(const QString& text);
  int fontPixelSize() const { return pixelFont_.size(); }
  void setFontPixelSize(int px) { pixelFont_.set(*this, px); }

  // The leading words of the text that fit the current width on one line.
  QString shownText() const;
  // Colour of row y of the gradient for a widget of the given height.
  static QColor bandColour(int y, int height);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  QString text_;
  PixelFontKeeper pixelFont_;
};

}  // namespace brv
