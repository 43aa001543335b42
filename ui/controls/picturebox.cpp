#include "picturebox.h"

#include <QPainter>

#include "keycolour.h"

namespace brv {

PictureBox::PictureBox(QWidget* parent) : QWidget(parent) {}

void PictureBox::setPicture(const QImage& picture) {
  const QImage keyed = WithKeyColourTransparent(picture);
  setShown(keyed.isNull() ? QPixmap() : QPixmap::fromImage(keyed));
}

void PictureBox::setShown(const QPixmap& shown) {
  shown_ = shown;
  resize(shown_.size());
  update();
}

void PictureBox::paintEvent(QPaintEvent*) {
  if (shown_.isNull()) return;
  QPainter p(this);
  p.drawPixmap(0, 0, shown_);
}

}  // namespace brv
