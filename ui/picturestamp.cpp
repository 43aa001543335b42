/*
 * Builds a file's comparable stamp from one stat call, without opening it.
 */
#include "picturestamp.h"

#include <sys/stat.h>

namespace brv {

std::optional<PictureStamp> StampOfPicture(const std::string& path) {
  struct stat st {};
  // stat follows symbolic links, so the target's type and times count.
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return PictureStamp{path, st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
}

}  // namespace brv
