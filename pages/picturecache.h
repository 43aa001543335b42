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
//
// A stamp taken within a few seconds of the file's last change is not
// trusted: a file system whose times are coarse (2 seconds on FAT) could
// give a file replaced in that time the same stamp. Such a picture is
// decoded again at every show until its stamp is settled.
class PictureCache {
 public:
  // The wall clock, in seconds since the epoch; tests give their own.
  using Clock = std::int64_t (*)();
  static std::int64_t WallClock();
  // How long after a file's last change its stamp is trusted: the coarsest
  // file times we know (2 s) and a second for clocks read at other moments.
  static constexpr std::int64_t kSettleSeconds = 3;

  explicit PictureCache(int boxes, Clock now = WallClock);

  // The box that shows what `stamp` stamps (`box` itself when it does), or
  // none: the file must be decoded. No stamp (a FIFO, a device) is always
  // decoded.
  std::optional<int> ShownIn(int box, const std::optional<PictureStamp>& stamp) const;
  // `box` now shows the content stamped by `stamp`; none forgets what it
  // showed (before a decode that may fail).
  void Showing(int box, const std::optional<PictureStamp>& stamp);

 private:
  Clock now_;
  std::vector<std::optional<PictureStamp>> shown_;  // settled stamps only
};

}  // namespace brv
