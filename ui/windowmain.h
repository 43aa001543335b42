// The window's half of the program, a module of its own: the launcher
// (launcher/main.cpp) answers --wanted, --running, --help and a second start
// without loading any of the window's libraries, which cost more time than
// all of that work together.
#pragma once

#include "modules.h"

namespace brv {
class InstanceMarker;
}

extern "C" {
// Runs the window until it is closed and gives the exit code. `marker` is the
// launcher's, held or not; the module only reads it.
using BrvWindowEntry = int (*)(int argc, char** argv, const brv::InstanceMarker* marker);
BRV_MODULE_EXPORT int BrvWindowMain(int argc, char** argv, const brv::InstanceMarker* marker);
}
