// The program's entry: what needs no window is answered here, with none of
// the window's libraries loaded. Linked to them, even --version took 15 ms
// (loading and relocating them); --wanted now takes 2 ms, 1 ms more than a
// bare exec (bench/run). A first copy then loads the window module.
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "applicationtitle.h"
#include "cmdline.h"
#include "modules.h"
#include "settings.h"
#include "singleinstance.h"
#include "windowmain.h"

namespace {

constexpr const char* kUsage =
    "usage: brvintro [PAGE [PAGEFILE]]\n"
    "       brvintro --wanted | --running | --help | --version\n"
    "Shows the Brivant introduction pages of PAGEFILE (default: BRVIntro.ini in\n"
    "the current folder), starting on page PAGE (default: 1).\n"
    "  --wanted   exit 0 when the user wants the intro at start, 1 when\n"
    "             \"Don't Show This\" is ticked; shows nothing\n"
    "  --running  exit 0 while a copy runs for this user, 1 otherwise\n"
    "  --help     print this text and exit\n"
    "  --version  print the version and exit\n";

// `--wanted` when the settings file cannot be read: neither answer.
constexpr int kWantedUnreadable = 2;

// Open descriptors the window needs at its busiest (a print with the display,
// the session bus, fonts and pictures open), with room to spare: below it a
// start would fail later, at a key press or a print.
constexpr rlim_t kDescriptorsNeeded = BRV_DESCRIPTORS_NEEDED;

// The soft limit raised to the hard one; false when even that is too low.
bool EnoughDescriptors(rlim_t* limit) {
  rlimit lim{};
  if (::getrlimit(RLIMIT_NOFILE, &lim) != 0) return true;  // nothing known: try
  if (lim.rlim_cur < lim.rlim_max) {
    rlimit raised = lim;
    raised.rlim_cur = lim.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) lim = raised;
  }
  *limit = lim.rlim_cur;
  return lim.rlim_cur == RLIM_INFINITY || lim.rlim_cur >= kDescriptorsNeeded;
}

bool Named(const char* variable) {
  const char* value = std::getenv(variable);
  return value && *value;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args;
  if (argc > 1) args.assign(argv + 1, argv + argc);

  // Answered even while a copy runs, and without a display.
  switch (brv::ReadOption(args)) {
    case brv::Option::Help:
      std::fputs(kUsage, stdout);
      return 0;
    case brv::Option::Version:
      std::printf("brvintro %s\n", BRV_VERSION);
      return 0;
    case brv::Option::Wanted: {
      // Exactly what the window reads for its check mark; a file that cannot
      // be read is no answer.
      int error = 0;
      switch (brv::ReadWanted(brv::SettingsFilePath(), &error)) {
        case brv::Wanted::Show:
          return 0;
        case brv::Wanted::DontShow:
          return 1;
        case brv::Wanted::Unreadable:
          std::fprintf(stderr, "brvintro: cannot read %s: %s\n", brv::SettingsFilePath().c_str(),
                       std::strerror(error));
          return kWantedUnreadable;
      }
      return kWantedUnreadable;
    }
    case brv::Option::Running:
      return brv::CopyRunning(brv::OwnProgramFileName(), brv::MarkerPlaces::FromEnvironment()) ? 0 : 1;
    case brv::Option::None:
      break;
  }

  // A second copy brings the running one forward and ends before anything
  // else: no window, no command line, no page file, no settings.
  brv::InstanceMarker marker = brv::InstanceMarker::Acquire();
  if (marker.alreadyRunning()) {
    if (!brv::SendComeForward(marker, brv::kApplicationTitle, brv::ActivationHintFromEnvironment()))
      std::fputs("brvintro: a copy is running but did not answer; nothing was brought forward\n", stderr);
    return 0;
  }
  if (!marker.held())
    std::fputs(
        "brvintro: no single-instance marker could be made (runtime, cache, home and temporary folders); a "
        "second start will open a second window\n",
        stderr);

  rlim_t limit = 0;
  if (!EnoughDescriptors(&limit)) {
    std::fprintf(stderr, "brvintro: %llu open files allowed (ulimit -n), it needs at least %llu\n",
                 static_cast<unsigned long long>(limit), static_cast<unsigned long long>(kDescriptorsNeeded));
    return 1;
  }

  // Qt would abort with a page of advice instead.
  if (!Named("QT_QPA_PLATFORM") && !Named("DISPLAY") && !Named("WAYLAND_DISPLAY")) {
    std::fputs("brvintro: no display to show the window on: DISPLAY and WAYLAND_DISPLAY are not set\n",
               stderr);
    return 1;
  }

  brv::Module module(BRV_WINDOW_MODULE_FILE);
  std::string why;
  const auto window = reinterpret_cast<BrvWindowEntry>(module.symbol("BrvWindowMain", &why));
  if (!window) {
    std::fprintf(stderr, "brvintro: cannot load the window: %s\n", why.c_str());
    return 1;
  }
  return window(argc, argv, &marker);
}
