#include "picturecache.h"

#include <algorithm>

namespace brv {

PictureCache::PictureCache(int boxes) : shown_(static_cast<std::size_t>(boxes)) {}

std::optional<int> PictureCache::ShownIn(int box, const std::optional<PictureStamp>& stamp) const {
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
  shown_[at] = stamp;
}

}  // namespace brv
