#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "foundpicture.h"

namespace brv {

// Which of the window's picture boxes already shows a file's present
// content, so that a picture shown again is not decoded again. Nothing else
// of a page is kept: the file is looked at (stamped) at every show, and a
// box is reused only while the stamp is the one it was decoded under.
class PictureCache {
 public:
  explicit PictureCache(int boxes);

  // The box that shows what `stamp` stamps (`box` itself when it does), or
  // none: the file must be decoded. No stamp (a FIFO, a device) is always
  // decoded.
  std::optional<int> ShownIn(int box, const std::optional<PictureStamp>& stamp) const;
  // `box` now shows the content stamped by `stamp`; none forgets what it
  // showed (before a decode that may fail).
  void Showing(int box, const std::optional<PictureStamp>& stamp);

 private:
  std::vector<std::optional<PictureStamp>> shown_;
};

}  // namespace brv
