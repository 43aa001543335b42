#pragma once
#include <condition_variable>
#include <mutex>
#include <thread>

namespace brv {

// The start's slow font work, done on a thread of its own while the main
// thread makes the application object and waits for the accessibility bus:
// fontconfig reading its configuration, which needs no Qt, as soon as the
// window module runs; then, once the application object exists and the font
// substitutes are installed (FontsMayBeListed), Qt listing the fonts and
// looking up the fallbacks of the window's faces. Qt's font database is
// shared between threads and guarded, so the window finds the work done (or
// waits for it). (Our images are read without Qt's image plugins, so there
// is no plugin scan to do ahead.) Joined before the application object is
// destroyed.
//
// Measured in Xvfb with openbox and a session bus, 41 alternated starts:
// with fontconfig's configuration read beside the application object's
// making rather than after it, the first frame came at 1.09 of the plain
// label's, against 1.17. (Earlier, without a bus: the warm-up after the
// application object brought the first frame 5 and 8 ms sooner, of 50 to
// 65 ms, in two runs of 100 starts.)
class StartWarmUp {
 public:
  StartWarmUp();
  ~StartWarmUp();
  StartWarmUp(const StartWarmUp&) = delete;
  StartWarmUp& operator=(const StartWarmUp&) = delete;

  // Qt's part may start: the application object and the substitutes exist.
  void FontsMayBeListed();
  void wait();

 private:
  enum class Go { Wait, List, Stop };
  void Tell(Go go);

  std::mutex mutex_;
  std::condition_variable told_;
  Go go_ = Go::Wait;
  std::thread thread_;
};

}  // namespace brv
