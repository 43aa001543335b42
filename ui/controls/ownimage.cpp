#include "ownimage.h"

#include <QImageReader>
#include <QPixmapCache>

namespace brv {

QImage ReadOwnImage(const QString& path) {
  const QByteArray format = path.endsWith(QLatin1String(".png"), Qt::CaseInsensitive) ? "png" : "bmp";
  QImageReader reader(path, format);
  reader.setAutoDetectImageFormat(false);
  return reader.read();
}

QPixmap OwnPixmap(const QString& path) {
  const QString key = QStringLiteral("brv-own:") + path;
  QPixmap pixmap;
  if (QPixmapCache::find(key, &pixmap)) return pixmap;
  pixmap = QPixmap::fromImage(ReadOwnImage(path));
  if (!pixmap.isNull()) QPixmapCache::insert(key, pixmap);
  return pixmap;
}

}  // namespace brv
