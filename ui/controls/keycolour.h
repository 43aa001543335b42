#pragma once
#include <QImage>

namespace brv {

// The image with every pixel of exactly its bottom-left pixel's colour (as
// an ARGB32 copy gives it) made fully transparent; all other pixels
// unchanged. An empty image stays empty. The result is in `format`:
// ARGB32, or ARGB32 premultiplied, which a pixmap takes as it is. A 32-bit
// image that no one else shares is changed in place, so a picture handed
// over (moved) takes no second copy of its pixels.
QImage WithKeyColourTransparent(QImage image, QImage::Format format = QImage::Format_ARGB32);

}  // namespace brv
