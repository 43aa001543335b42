#include "warmup.h"

#include <fontconfig/fontconfig.h>

#include <system_error>

namespace brv {

StartWarmUp::StartWarmUp() {
  try {
    thread_ = std::thread([] { FcInit(); });
  } catch (const std::system_error&) {
    // No thread to spare: the same work is done when it is first needed.
  }
}

void StartWarmUp::wait() {
  if (thread_.joinable()) thread_.join();
}

}  // namespace brv
