#include "tiledpanel.h"

#include <QPainter>

namespace brv {

TiledPanel::TiledPanel(QWidget* parent) : QWidget(parent) {}

void TiledPanel::setTexture(const QPixmap& texture) {
  texture_ = texture;
  update();
}

void TiledPanel::paintEvent(QPaintEvent*) {
  if (texture_.isNull()) return;
  QPainter p(this);
  // The tiling origin is the panel's corner, whatever part is being repainted.
  p.drawTiledPixmap(rect(), texture_, QPoint(0, 0));
}

void TiledPanel::changeEvent(QEvent* event) {
  pixelFont_.onChange(*this, *event);
  QWidget::changeEvent(event);
}

}  // namespace brv
