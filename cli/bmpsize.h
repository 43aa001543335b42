#pragma once
#include <string>

#include "window.h"

namespace brvcli {

// The size a bitmap file's header gives, without decoding its pixels. A file
// of length 0 is an empty 0 x 0 picture. Throws brv::PictureError naming the
// file when it cannot be opened or is not a bitmap.
brv::PictureSize ReadBmpSize(const std::string& path);

}  // namespace brvcli
