#include "tiledpanel.h"

#include <QPainter>
#include <algorithm>

#include "ownimage.h"

namespace brv {

TiledPanel::TiledPanel(QWidget* parent) : QWidget(parent) {}

void TiledPanel::setTexture(const QPixmap& texture) {
  texture_ = texture;
  update();
}

void TiledPanel::setTextureFile(const QString& path) {
  textureFile_ = path;
  setTexture(OwnPixmap(path));
}

void TiledPanel::paintEvent(QPaintEvent*) {
  if (texture_.isNull()) return;
  QPainter p(this);
  // The tiling origin is the panel's corner, whatever part is being repainted.
  // In bands of few rows: Qt hands a fill of many rows to a pool of threads,
  // which it starts on the first paint and wakes at every one after, and
  // that costs more than the fill of a window this size.
  constexpr int kBand = 64;
  for (int top = 0; top < height(); top += kBand) {
    const QRect band(0, top, width(), std::min(kBand, height() - top));
    p.drawTiledPixmap(band, texture_, QPoint(0, top));
  }
}

void TiledPanel::changeEvent(QEvent* event) {
  pixelFont_.onChange(*this, *event);
  QWidget::changeEvent(event);
}

}  // namespace brv
