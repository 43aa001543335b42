// On Windows Qt reads the fonts through the system, which has them loaded
// already: there is no configuration to read ahead, so no warm-up thread.
#include "warmup.h"

namespace brv {

StartWarmUp::StartWarmUp() = default;

void StartWarmUp::wait() {}

}  // namespace brv
