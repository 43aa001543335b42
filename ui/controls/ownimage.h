#pragma once
#include <QImage>
#include <QPixmap>
#include <QString>

namespace brv {

// One of the program's own images (a ":/brv/..." resource, PNG or BMP as its
// name ends), read by Qt's own reader for that format. Reading an image by
// name alone makes Qt load every image plugin installed to ask each whether
// it reads the file: 0.2 MB and about 1.5 ms of the start here, more where
// more plugins are installed. Null when it cannot be read.
QImage ReadOwnImage(const QString& path);
// The same as a pixmap, decoded once however many controls show it.
QPixmap OwnPixmap(const QString& path);
// One of our own BMPs whose pixels of its bottom-left pixel's colour are
// transparent (see WithKeyColourTransparent), as a pixmap, decoded once. The
// icon and the hand pointer are stored so: as PNGs, decoding them took the
// PNG decoder's code and buffers into the start (0.15 MB at the first frame).
QPixmap OwnKeyedPixmap(const QString& path);

}  // namespace brv
