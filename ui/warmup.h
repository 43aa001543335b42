#pragma once
#include <thread>

namespace brv {

// Slow work of the start that the window needs only later, done on a thread
// of its own while the main thread waits for the accessibility bus:
// fontconfig reading its configuration and font lists, Qt listing the fonts
// and looking up the fallbacks of the window's face, and Qt looking through
// its image format plugins. Qt's font database and plugin loader are shared
// between threads and guarded, so the window finds the work done (or waits
// for it). Made once the application object exists and the font substitutes
// are installed; joined before it is destroyed.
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
