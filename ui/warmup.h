#pragma once
#include <thread>

namespace brv {

// The start's slow work that the window needs only later, done on a thread
// of its own while the main thread waits for the accessibility bus: Qt
// listing the fonts (fontconfig reading its configuration) and looking up the
// fallbacks of the window's faces. Qt's font database is shared between
// threads and guarded, so the window finds the work done (or waits for it).
// (Our images are read without Qt's image plugins, so there is no plugin
// scan to do ahead.) Made once the application object exists and the font
// substitutes are installed; joined before it is destroyed. Measured in Xvfb
// with openbox, two runs of 100 alternated starts: the first frame came 5
// and 8 ms sooner with it (of 50 to 65 ms), then with the plugin scan too.
class StartWarmUp {
 public:
  StartWarmUp();
  ~StartWarmUp() { wait(); }
  StartWarmUp(const StartWarmUp&) = delete;
  StartWarmUp& operator=(const StartWarmUp&) = delete;

  void wait() {
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::thread thread_;
};

}  // namespace brv
