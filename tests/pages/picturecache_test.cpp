// Which picture box may show a picture again without decoding it: only one
// decoded under the file's present stamp.
#include "picturecache.h"

#include <gtest/gtest.h>

#include <optional>

namespace brv {
namespace {

constexpr std::int64_t kThen = 1'700'000'000;

PictureStamp Stamp() { return PictureStamp{"pic.bmp", 1, 42, 1000, kThen, 5}; }

TEST(PictureCache, ReusesOnlyTheSameSettledStamp) {
  const struct {
    const char* what;
    void (*change)(PictureStamp&);
    bool reused;
  } cases[] = {
      {"same stamp", [](PictureStamp&) {}, true},
      {"modification time", [](PictureStamp& s) { s.ModifiedNsec += 1; }, false},
      {"size", [](PictureStamp& s) { s.Size += 1; }, false},
      {"another file (renamed over it)", [](PictureStamp& s) { s.Inode += 1; }, false},
      {"another device", [](PictureStamp& s) { s.Device += 1; }, false},
      {"another path", [](PictureStamp& s) { s.Path = "other.bmp"; }, false},
  };
  for (const auto& c : cases) {
    PictureCache cache(10);
    cache.Showing(0, Stamp());
    PictureStamp asked = Stamp();
    c.change(asked);
    EXPECT_EQ(cache.ShownIn(0, asked), c.reused ? std::optional<int>(0) : std::nullopt) << c.what;
  }
}

TEST(PictureCache, FindsTheSamePictureInAnotherBoxAndPrefersItsOwn) {
  PictureCache cache(10);
  cache.Showing(6, Stamp());
  EXPECT_EQ(cache.ShownIn(2, Stamp()), 6);
  cache.Showing(2, Stamp());
  EXPECT_EQ(cache.ShownIn(2, Stamp()), 2);
  cache.Showing(6, std::nullopt);  // forgotten, as before a decode that may fail
  cache.Showing(2, std::nullopt);
  EXPECT_EQ(cache.ShownIn(2, Stamp()), std::nullopt);
  EXPECT_EQ(cache.ShownIn(2, std::nullopt), std::nullopt);  // a FIFO or a device: read every time
}

}  // namespace
}  // namespace brv
