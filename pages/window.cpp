#include "window.h"

#include <filesystem>
#include <system_error>

#include "picturefile.h"

namespace brv {

std::optional<FoundPicture> IntroWindow::FileExists(const std::string& path) const {
  return FindPicture(path);
}

bool IsExistingFile(const std::string& path) {
  if (path.empty()) return false;
  std::error_code ec;
  // Follows symbolic links: a link to a file counts as the file.
  const std::filesystem::file_status st = std::filesystem::status(path, ec);
  return !ec && std::filesystem::exists(st) && !std::filesystem::is_directory(st);
}

}  // namespace brv
