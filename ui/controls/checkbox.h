#pragma once
#include <QString>
#include <QWidget>

#include "pixelfont.h"

namespace brv {

// A transparent check box: a 13 x 13 box at the left, the caption 4 pixels to
// its right. changed() follows a user toggle only; setChecked is silent.
// The box stands 2 pixels in from the left edge, as the standard box is
// drawn, so the caption's text starts 19 pixels in: a label placed 19 pixels
// right of the control lines up under it.
class CheckBox : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QString text READ text WRITE setText)
  Q_PROPERTY(bool checked READ isChecked WRITE setChecked)
  Q_PROPERTY(int fontPixelSize READ fontPixelSize WRITE setFontPixelSize)

 public:
  static constexpr int kBoxLeft = 2;
  static constexpr int kBoxSize = 13;
  static constexpr int kCaptionGap = 4;

  explicit CheckBox(QWidget* parent = nullptr);

  QString text() const { return text_; }
  void setText(const QString& text);
  bool isChecked() const { return checked_; }
  void setChecked(bool checked);
  // As the user toggles it (mouse, Space, assistive tools): raises changed().
  void toggle();
  int fontPixelSize() const { return pixelFont_.size(); }
  void setFontPixelSize(int px) { pixelFont_.set(*this, px); }

  // Where the caption's text starts, from the control's left edge.
  int captionLeft() const { return kBoxLeft + kBoxSize + kCaptionGap; }
  QSize sizeHint() const override;

 signals:
  void changed();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void checkedChanged();

  QString text_;
  bool checked_ = false;
  bool pressed_ = false;
  PixelFontKeeper pixelFont_;
};

}  // namespace brv
