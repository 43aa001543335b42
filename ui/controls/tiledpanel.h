#pragma once
#include <QPixmap>
#include <QWidget>

#include "pixelfont.h"

namespace brv {

// A borderless panel whose whole area is the texture, tiled from its own
// top-left corner. Transparent children show the texture.
class TiledPanel : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QPixmap texture READ texture WRITE setTexture)
  // The texture as one of our own images, by name (see OwnPixmap).
  Q_PROPERTY(QString textureFile READ textureFile WRITE setTextureFile)
  Q_PROPERTY(int fontPixelSize READ fontPixelSize WRITE setFontPixelSize)

 public:
  explicit TiledPanel(QWidget* parent = nullptr);

  QPixmap texture() const { return texture_; }
  void setTexture(const QPixmap& texture);
  QString textureFile() const { return textureFile_; }
  void setTextureFile(const QString& path);
  int fontPixelSize() const { return pixelFont_.size(); }
  void setFontPixelSize(int px) { pixelFont_.set(*this, px); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  QPixmap texture_;
  QString textureFile_;
  PixelFontKeeper pixelFont_;
};

}  // namespace brv
