/*
 * Reads images in a format chosen by the name's ending and shares their pixmaps through
 * QPixmapCache, under separate key prefixes so that the plain and the keyed form of one path do
 * not mix.
 */
#include "ownimage.h"

#include <QImageReader>
#include <QPixmapCache>

#include "keycolour.h"

namespace brv {

QImage ReadOwnImage(const QString& path) {
  const QByteArray format = path.endsWith(QLatin1String(".png"), Qt::CaseInsensitive) ? "png" : "bmp";
  QImageReader reader(path, format);
  reader.setAutoDetectImageFormat(false);
  return reader.read();
}

namespace {

QPixmap CachedPixmap(const QString& key, QImage (*read)(const QString&), const QString& path) {
  QPixmap pixmap;
  if (QPixmapCache::find(key, &pixmap)) return pixmap;
  pixmap = QPixmap::fromImage(read(path));
  // A failed read is not stored, so the next call tries again.
  if (!pixmap.isNull()) QPixmapCache::insert(key, pixmap);
  return pixmap;
}

QImage ReadKeyed(const QString& path) { return WithKeyColourTransparent(ReadOwnImage(path)); }

}  // namespace

QPixmap OwnPixmap(const QString& path) {
  return CachedPixmap(QStringLiteral("brv-own:") + path, ReadOwnImage, path);
}

QPixmap OwnKeyedPixmap(const QString& path) {
  return CachedPixmap(QStringLiteral("brv-own-keyed:") + path, ReadKeyed, path);
}

}  // namespace brv
