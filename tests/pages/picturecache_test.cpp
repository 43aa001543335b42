// Which picture box may show a picture again without decoding it: only one
// decoded under the file's present stamp, and only once that stamp is old
// enough to be trusted.
#include "picturecache.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#endif

#include <optional>
#include <string>

#include "fd.h"
#include "picturefile.h"
#include "tempfolder.h"

namespace brv {
namespace {

using brvtest::TempFolder;
using brvtest::WriteFile;

constexpr std::int64_t kThen = 1'700'000'000;
std::int64_t LongAfter() { return kThen + 3600; }
std::int64_t JustAfter() { return kThen + 1; }

PictureStamp Stamp() { return PictureStamp{"pic.bmp", 1, 42, 1000, kThen, 5, kThen, 7}; }

TEST(PictureCache, ReusesOnlyTheSameSettledStamp) {
  const struct {
    const char* what;
    void (*change)(PictureStamp&);
    bool reused;
  } cases[] = {
      {"same stamp", [](PictureStamp&) {}, true},
      {"change time (a copy that keeps the times)", [](PictureStamp& s) { s.ChangedNsec += 1; }, false},
      {"change second", [](PictureStamp& s) { s.ChangedSec += 1; }, false},
      {"modification time", [](PictureStamp& s) { s.ModifiedNsec += 1; }, false},
      {"size", [](PictureStamp& s) { s.Size += 1; }, false},
      {"another file (renamed over it)", [](PictureStamp& s) { s.Inode += 1; }, false},
      {"another device", [](PictureStamp& s) { s.Device += 1; }, false},
      {"another path", [](PictureStamp& s) { s.Path = "other.bmp"; }, false},
  };
  for (const auto& c : cases) {
    PictureCache cache(10, LongAfter);
    cache.Showing(0, Stamp());
    PictureStamp asked = Stamp();
    c.change(asked);
    EXPECT_EQ(cache.ShownIn(0, asked), c.reused ? std::optional<int>(0) : std::nullopt) << c.what;
  }
}

TEST(PictureCache, FindsTheSamePictureInAnotherBoxAndPrefersItsOwn) {
  PictureCache cache(10, LongAfter);
  cache.Showing(6, Stamp());
  EXPECT_EQ(cache.ShownIn(2, Stamp()), 6);
  cache.Showing(2, Stamp());
  EXPECT_EQ(cache.ShownIn(2, Stamp()), 2);
  cache.Showing(6, std::nullopt);  // forgotten, as before a decode that may fail
  cache.Showing(2, std::nullopt);
  EXPECT_EQ(cache.ShownIn(2, Stamp()), std::nullopt);
  EXPECT_EQ(cache.ShownIn(2, std::nullopt), std::nullopt);  // a FIFO or a device: read every time
}

TEST(PictureCache, DoesNotTrustAStampTakenSoonAfterTheChange) {
  PictureCache soon(10, JustAfter);
  soon.Showing(0, Stamp());
  EXPECT_EQ(soon.ShownIn(0, Stamp()), std::nullopt);

  PictureStamp future = Stamp();
  future.ModifiedSec = LongAfter() + 60;  // times set ahead never settle
  PictureCache later(10, LongAfter);
  later.Showing(0, future);
  EXPECT_EQ(later.ShownIn(0, future), std::nullopt);
}

// A file's change time and inode, which tell a file replaced keeping its
// times, are POSIX's: on Windows the stamp has the creation time there and
// no file number, and the window that keeps this cache is not built there.
#ifndef _WIN32
std::int64_t Future() { return PictureCache::WallClock() + 3600; }

// The picture file replaced in place by one of the same size, its
// modification time set back as `cp -p` does.
void ReplaceKeepingTimes(const std::string& path, const std::string& bytes, const struct stat& before) {
  const brv::Fd fd(::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC));
  ASSERT_TRUE(fd);
  ASSERT_EQ(::write(fd.get(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  const timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::futimens(fd.get(), times), 0);
}

std::optional<PictureStamp> Found(const std::string& path) {
  const std::optional<FoundPicture> found = FindPicture(path);
  return found ? found->Stamp : std::nullopt;
}

TEST(PictureCache, AReplacedFileOfTheSameSizeAndTimeIsDecodedAgain) {
  TempFolder dir;
  const std::string path = dir.file("pic.bmp");
  WriteFile(path, "old picture");
  struct stat before {};
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  const std::optional<PictureStamp> old = Found(path);
  ASSERT_TRUE(old);

  // Trusting the stamp at once, as it would be a while later: the change
  // time alone must tell. The clock the file system stamps with moves in
  // ticks of a few milliseconds; wait (bounded) for the next one.
  PictureCache trusting(10, Future);
  trusting.Showing(0, old);
  // Taken at the same moment, with the clock read as it is.
  PictureCache real(10);
  real.Showing(0, old);

  std::optional<PictureStamp> replaced;
  for (int i = 0; i < 2000; ++i) {
    ReplaceKeepingTimes(path, "new picture", before);
    replaced = Found(path);
    ASSERT_TRUE(replaced);
    if (replaced->ChangedSec != old->ChangedSec || replaced->ChangedNsec != old->ChangedNsec) break;
    const timespec ms{0, 1'000'000};
    nanosleep(&ms, nullptr);
  }
  ASSERT_EQ(replaced->Size, old->Size);
  ASSERT_EQ(replaced->Inode, old->Inode);
  ASSERT_EQ(replaced->ModifiedSec, old->ModifiedSec);
  ASSERT_EQ(replaced->ModifiedNsec, old->ModifiedNsec);
  EXPECT_EQ(trusting.ShownIn(0, replaced), std::nullopt);
  EXPECT_EQ(real.ShownIn(0, replaced), std::nullopt);
  // Nor may a just-written file be trusted when its change time looks the same.
  EXPECT_EQ(real.ShownIn(0, old), std::nullopt);
}
#endif

}  // namespace
}  // namespace brv
