// The program's entry on Windows: what needs no window is answered, a second
// copy brings the running one forward as on Linux, and a first copy loads the
// window module beside the program (a build without Qt has none, and says so).
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "applicationtitle.h"
#include "cmdline.h"
#ifdef BRV_WINDOW_MODULE_FILE
#include "modules.h"
#endif
#include "settings.h"
#include "singleinstance_win.h"
#ifdef BRV_WINDOW_MODULE_FILE
#include "windowmain.h"
#endif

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
#ifndef BRV_WINDOW_MODULE_FILE
    "This Windows build has no window: it answers the options above only.\n"
#endif
    ;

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
#ifdef BRV_WINDOW_MODULE_FILE
  brv::Module module(BRV_WINDOW_MODULE_FILE);
  std::string why;
  const auto window = reinterpret_cast<BrvWindowEntry>(module.symbol("BrvWindowMain", &why));
  if (!window) {
    std::fprintf(stderr, "brvintro: cannot load the window: %s\n", why.c_str());
    return 1;
  }
  // The window takes the words as the Linux program's main gets them.
  std::string ownName = "brvintro";
  std::vector<std::string> words = args;
  std::vector<char*> argv{ownName.data()};
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  return window(static_cast<int>(argv.size() - 1), argv.data(), &marker);
#else
  std::fputs(
      "brvintro: this Windows build has no window yet; it answers --wanted, --running, --help and "
      "--version\n",
      stderr);
  return 1;
#endif
}
