#pragma once
#include <QImage>
#include <QPixmap>
#include <QWidget>

namespace brv {

// A picture at its natural size whose bottom-left colour is transparent, so
// whatever lies behind shows through there.
class PictureBox : public QWidget {
  Q_OBJECT

 public:
  explicit PictureBox(QWidget* parent = nullptr);

  // Takes the picture's exact size (0 x 0 for an empty picture). A picture
  // moved in is keyed in place.
  void setPicture(QImage picture);
  void clear() { setPicture(QImage()); }
  QSize pictureSize() const { return shown_.size(); }
  // The picture as drawn, and the same given again (by another box).
  const QPixmap& shown() const { return shown_; }
  void setShown(const QPixmap& shown);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QPixmap shown_;
};

}  // namespace brv
