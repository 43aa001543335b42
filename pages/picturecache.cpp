/*
 * Keeps one optional stamp per box: Showing records what a box holds, and ShownIn searches those
 * records for a box to reuse.
 */
#include "picturecache.h"

#include <time.h>

#include <algorithm>

namespace brv {

std::int64_t PictureCache::WallClock() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return ts.tv_sec;
}

PictureCache::PictureCache(int boxes, Clock now) : now_(now), shown_(static_cast<std::size_t>(boxes)) {}

std::optional<int> PictureCache::ShownIn(int box, const std::optional<PictureStamp>& stamp) const {
  // Without this, a missing stamp would compare equal to a box that holds none.
  if (!stamp) return std::nullopt;
  const auto at = static_cast<std::size_t>(box);
  if (at < shown_.size() && shown_[at] == stamp) return box;
  const auto same = std::find(shown_.begin(), shown_.end(), stamp);
  if (same == shown_.end()) return std::nullopt;
  return static_cast<int>(same - shown_.begin());
}

void PictureCache::Showing(int box, const std::optional<PictureStamp>& stamp) {
  const auto at = static_cast<std::size_t>(box);
  if (at >= shown_.size()) return;
  // Cleared first, so an unsettled or missing stamp leaves nothing to match.
  shown_[at].reset();
  if (!stamp) return;
  // A time in the future never settles: such a file is decoded every time.
  const std::int64_t settled = now_() - kSettleSeconds;
  // With the clock at 100, a file changed at 97 is recorded and one changed at 98 is not.
  if (stamp->ChangedSec <= settled && stamp->ModifiedSec <= settled) shown_[at] = stamp;
}

}  // namespace brv
