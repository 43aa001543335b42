#pragma once
#include <QImage>
#include <string>

namespace brv {

// Largest picture we agree to decode; a header may claim anything.
inline constexpr int kPictureAllocationLimitMB = 64;

// Reads a BMP file (only BMP: a PNG with a .bmp name is not a bitmap). A
// zero-length file is an empty 0 x 0 picture. Throws PictureError naming the
// file when it cannot be opened or is not a valid bitmap.
QImage ReadBitmap(const std::string& path);

}  // namespace brv
