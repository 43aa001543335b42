#pragma once
#include <QImage>
#include <string>

#include "picturefile.h"

namespace brv {

// Reads a BMP file (only BMP: a PNG with a .bmp name is not a bitmap). A
// zero-length file, a FIFO or a device is an empty 0 x 0 picture. Throws
// PictureError naming the file when it cannot be opened, is not a valid
// bitmap or is too large.
QImage ReadBitmap(const std::string& path);

}  // namespace brv
