#include "warmup.h"

#include <system_error>

#include "fonts.h"

namespace brv {

StartWarmUp::StartWarmUp() {
  try {
    thread_ = std::thread([] {
      // The font list, and the fallbacks of every face the window's texts
      // are set in, under the names the substitutes give them.
      WarmFontFallbacks();
    });
  } catch (const std::system_error&) {
    // No thread to spare: the same work is done when it is first needed.
  }
}

}  // namespace brv
