#pragma once
#include <thread>

namespace brv {

// The start's slow font work, done on a thread of its own while the main
// thread makes the application object and waits for the accessibility bus:
// fontconfig reading its configuration, which needs no Qt, as soon as the
// window module runs. The main thread joins the warm-up (wait) before its
// own first font, so no two threads ever use fontconfig at once: a warm-up
// thread starved on a busy machine would otherwise have the main thread
// load fontconfig's configuration a second time beside it. (Our images are
// read without Qt's image plugins, so there is no plugin scan to do ahead.)
//
// Measured in Xvfb with openbox and a session bus, 41 alternated starts:
// with fontconfig's configuration read beside the application object's
// making rather than after it, the first frame came at 1.09 of the plain
// label's, against 1.17. Joined before the window is made, against the two
// threads overlapping: 1.21 against 1.19 and 1.09 against 1.17 in runs of 31
// and 41 alternated starts, within the noise. Qt's font list and the
// fallbacks of the window's faces were looked up here too, once the
// application object existed (83M of the start's 175M instructions): in
// three runs of 31 alternated starts, on all CPUs, on one and on all, the
// first frame came at 1.15, 1.16 and 1.17 of the plain label's with them
// and at 1.09, 1.11 and 1.09 without, so they went.
class StartWarmUp {
 public:
  StartWarmUp();
  ~StartWarmUp() { wait(); }
  StartWarmUp(const StartWarmUp&) = delete;
  StartWarmUp& operator=(const StartWarmUp&) = delete;

  // Returns once the warm-up has ended: at the latest when the main thread
  // would have done the same work itself.
  void wait();

 private:
  std::thread thread_;
};

}  // namespace brv
