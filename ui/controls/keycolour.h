#pragma once
#include <QImage>

namespace brv {

// The image with every pixel of exactly its bottom-left pixel's colour made
// fully transparent; all other pixels unchanged. An empty image stays empty.
QImage WithKeyColourTransparent(const QImage& image);

}  // namespace brv
