#pragma once
#include <thread>

namespace brv {

// The window description names the original system's faces; map them to the
// metric-compatible faces installed here before any widget is created.
void InstallFontSubstitutes();

// Loading the window's face is most of the start's own work: fontconfig
// reads its configuration and font lists, then Qt lists the fonts and looks
// up the face's fallbacks. Both run on a thread of their own, the first while
// Qt connects to the display, the second while the window is built; Qt's
// font database is shared between threads and guarded, so the window finds
// that work done (or waits for it).
class FontWarmUp {
 public:
  FontWarmUp();  // before the application object is made
  ~FontWarmUp() { wait(); }
  FontWarmUp(const FontWarmUp&) = delete;
  FontWarmUp& operator=(const FontWarmUp&) = delete;

  // Once the application object exists and the substitutes are installed.
  void applicationReady();
  void wait() {
    if (thread_.joinable()) thread_.join();
  }

 private:
  template <typename Work>
  void start(Work work);
  std::thread thread_;
};

}  // namespace brv
