/*
 * Measures text with the fixed font, whatever the line's style, and sizes pictures from their
 * headers.
 */
#include "modelwindow.h"

#include "picturefile.h"

namespace brv {

LineBox ModelWindow::MeasureLine(std::string_view text, int width, LineStyle) const {
  return brv::MeasureLine(text, width, font_);
}

PictureSize ModelWindow::ReadPicture(int, const FoundPicture& picture) {
  return ReadBitmapSize(picture.Path);
}

}  // namespace brv
