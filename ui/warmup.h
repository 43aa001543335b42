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
// looking up the fallbacks of the window's faces. Qt keeps that list and
// those fallbacks for every thread. The main thread joins the warm-up
// (wait) before its own first font, so no two threads ever use fontconfig
// or Qt's fonts at once: a warm-up thread starved on a busy machine would
// otherwise have the main thread load fontconfig's configuration a second
// time beside it. (Our images are read without Qt's image plugins, so there
// is no plugin scan to do ahead.) Joined before the application object is
// destroyed.
//
// Measured in Xvfb with openbox and a session bus, 41 alternated starts:
// with fontconfig's configuration read beside the application object's
// making rather than after it, the first frame came at 1.09 of the plain
// label's, against 1.17. Joined before the window is made, against the two
// threads overlapping: 1.21 against 1.19 and 1.09 against 1.17 in runs of 31
// and 41 alternated starts, within the noise. (Earlier, without a bus: the
// warm-up after the application object brought the first frame 5 and 8 ms
// sooner, of 50 to 65 ms, in two runs of 100 starts.)
class StartWarmUp {
 public:
  StartWarmUp();
  ~StartWarmUp();
  StartWarmUp(const StartWarmUp&) = delete;
  StartWarmUp& operator=(const StartWarmUp&) = delete;

  // Qt's part may start: the application object and the substitutes exist.
  void FontsMayBeListed();
  // Returns once the warm-up has ended: at the latest when the main thread
  // would have done the same work itself.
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
