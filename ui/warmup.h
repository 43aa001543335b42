#pragma once
#include <future>
#include <thread>

namespace brv {

// Fontconfig reading its configuration and font lists, the slowest part of
// the first text measured, started before the application object: it needs
// no Qt, so it runs while Qt connects to the display.
class FontconfigWarmUp {
 public:
  FontconfigWarmUp();
  // Ready once the reading is done; not valid when there was no thread to
  // spare.
  std::shared_future<void> done() const { return done_; }

 private:
  std::shared_future<void> done_;
};

// The rest of the start's slow work that the window needs only later, done
// on a thread of its own while the main thread waits for the accessibility
// bus: Qt looking through its image format plugins (the window's icon is the
// first image read), then Qt listing the fonts and looking up the fallbacks
// of the window's face once fontconfig is ready. Qt's font database and
// plugin loader are shared between threads and guarded, so the window finds
// the work done (or waits for it). Made once the application object exists
// and the font substitutes are installed; joined before it is destroyed.
class StartWarmUp {
 public:
  explicit StartWarmUp(const FontconfigWarmUp& fontconfig);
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
