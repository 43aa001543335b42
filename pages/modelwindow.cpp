#include "modelwindow.h"

#include "picturefile.h"

namespace brv {

LineBox ModelWindow::MeasureLine(std::string_view text, int width, LineStyle) const {
  return brv::MeasureLine(text, width, font_);
}

std::optional<std::string> ModelWindow::FileExists(const std::string& path) const {
  std::optional<FoundPicture> found = FindPicture(path);
  if (!found) return std::nullopt;
  return std::move(found->Path);
}

PictureSize ModelWindow::ReadPicture(int, const std::string& path) { return ReadBitmapSize(path); }

}  // namespace brv
