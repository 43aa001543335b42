#include "warmup.h"

#include <fontconfig/fontconfig.h>

#include <system_error>

#include "fonts.h"

namespace brv {

StartWarmUp::StartWarmUp() {
  try {
    thread_ = std::thread([this] {
      FcInit();
      std::unique_lock lock(mutex_);
      // Told at once after the application object is made, or when the
      // start ends before that.
      told_.wait(lock, [this] { return go_ != Go::Wait; });
      if (go_ == Go::Stop) return;
      lock.unlock();
      // The font list, and the fallbacks of every face the window's texts
      // are set in, under the names the substitutes give them.
      WarmFontFallbacks();
    });
  } catch (const std::system_error&) {
    // No thread to spare: the same work is done when it is first needed.
  }
}

StartWarmUp::~StartWarmUp() {
  Tell(Go::Stop);
  wait();
}

void StartWarmUp::FontsMayBeListed() { Tell(Go::List); }

void StartWarmUp::wait() {
  if (thread_.joinable()) thread_.join();
}

void StartWarmUp::Tell(Go go) {
  {
    const std::lock_guard lock(mutex_);
    if (go_ != Go::Wait) return;
    go_ = go;
  }
  told_.notify_one();
}

}  // namespace brv
