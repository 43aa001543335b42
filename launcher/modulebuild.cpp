// Linked into every module: the build it comes from, which the loader
// compares with its own (modules.h).
#include <string_view>

#include "modulebuildid.h"
#include "modules.h"

static_assert(std::string_view(BRV_MODULE_BUILD_SYMBOL) == "brvModuleBuild");

extern "C" BRV_MODULE_EXPORT const char brvModuleBuild[] = BRV_MODULE_BUILD_ID;
