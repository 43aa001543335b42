/*
 * Shows one pixmap and resizes the widget to it. Images come in through setPicture, which keys
 * them and hands the result to setShown.
 */
#include "picturebox.h"

#include <QPainter>

#include "keycolour.h"

namespace brv {

PictureBox::PictureBox(QWidget* parent) : QWidget(parent) {}

void PictureBox::setPicture(const QImage& picture) {
  const QImage keyed = WithKeyColourTransparent(picture);
  // A file decoded again with the same pixels is not drawn again.
  if (!keyed.isNull() && !shown_.isNull() && shown_.size() == keyed.size()) {
    const QImage now = shown_.toImage();
    // Both sides need the same format, since the pixmap may store its pixels differently from the
    // keyed image.
    if (now == keyed.convertToFormat(now.format())) return;
  }
  setShown(keyed.isNull() ? QPixmap() : QPixmap::fromImage(keyed));
}

void PictureBox::setShown(const QPixmap& shown) {
  // A null pixmap always goes on, so clearing shrinks the widget.
  if (!shown.isNull() && shown.cacheKey() == shown_.cacheKey()) return;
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
