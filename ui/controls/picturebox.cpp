#include "picturebox.h"

#include <QPainter>
#include <utility>

#include "keycolour.h"

namespace brv {

PictureBox::PictureBox(QWidget* parent) : QWidget(parent) {}

void PictureBox::setPicture(QImage picture) {
  // Premultiplied, the pixmap takes the pixels as they are: a picture handed
  // over lives once, not as decode, keyed copy and pixmap at once.
  QImage keyed = WithKeyColourTransparent(std::move(picture), QImage::Format_ARGB32_Premultiplied);
  // A file decoded again with the same pixels is not drawn again.
  if (!keyed.isNull() && !shown_.isNull() && shown_.size() == keyed.size()) {
    const QImage now = shown_.toImage();
    if (now == keyed.convertToFormat(now.format())) return;
  }
  // The bottom-left pixel is always cleared, so the pixmap keeps its alpha
  // without looking for a transparent pixel first.
  setShown(keyed.isNull() ? QPixmap() : QPixmap::fromImage(std::move(keyed), Qt::NoOpaqueDetection));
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
