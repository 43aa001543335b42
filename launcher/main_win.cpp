// The program's entry on Windows. The window is not in this build yet: what
// needs none is answered, a second copy brings the running one forward as on
// Linux, and a first copy says that it has no window to show.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "applicationtitle.h"
#include "cmdline.h"
#include "settings.h"
#include "singleinstance_win.h"

namespace {

constexpr const char* kUsage =
    "usage: brvintro [PAGE [PAGEFILE]]\n"
    "       brvintro --wanted | --running | --help | --version\n"
    "Shows the Brivant introduction pages of PAGEFILE (default: BRVIntro.ini in\n"
    "the current folder), starting on page PAGE (default: 1).\n"
    "  --wanted   exit 0 when the user wants the intro at start, 1 when\n"
    "             \"Don't Show This\" is ticked in Brivant.ini; shows nothing\n"
    "  --running  exit 0 while a copy runs in this session, 1 otherwise\n"
    "  --help     print this text and exit\n"
    "  --version  print the version and exit\n"
    "This Windows build has no window yet: it answers the options above only.\n";

}  // namespace

int main() {
  // The words as the system's own command line rules give them, not the C
  // runtime's: those treat backslashes before quotes differently.
  const std::vector<std::string> args = brv::SplitCommandLine(::GetCommandLineA());

  switch (brv::ReadOption(args)) {
    case brv::Option::Help:
      std::fputs(kUsage, stdout);
      return 0;
    case brv::Option::Version:
      std::printf("brvintro %s\n", BRV_VERSION);
      return 0;
    case brv::Option::Wanted:
      // Exactly what the window reads for its check mark.
      return brv::LoadDontShowIntro(brv::SettingsFilePath()) ? 1 : 0;
    case brv::Option::Running:
      return brv::CopyRunning(brv::OwnProgramFileName()) ? 0 : 1;
    case brv::Option::None:
      break;
  }

  // A second copy brings the running one forward and ends before anything
  // else. This copy has no application window yet, so the search cannot
  // find itself.
  const brv::InstanceMarker marker = brv::InstanceMarker::Acquire();
  if (marker.alreadyRunning()) {
    brv::BringRunningCopyForward(brv::kApplicationTitle);
    return 0;
  }
  std::fputs("brvintro: this Windows build has no window yet; it answers --wanted, --running, --help and "
             "--version\n",
             stderr);
  return 1;
}
