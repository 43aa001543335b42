// The program block: one intro window, the event loop, exit code 0.
#include <QAccessible>
#include <QApplication>
#include <QIcon>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "accessibility.h"
#include "brvhlp.h"
#include "desktop.h"
#include "errorreport.h"
#include "fonts.h"
#include "printing.h"
#include "singleinstance.h"
#include "warmup.h"

namespace {

constexpr const char* kUsage =
    "usage: brvintro [PAGE [PAGEFILE]]\n"
    "Shows the Brivant introduction pages of PAGEFILE (default: BRVIntro.ini in\n"
    "the current folder), starting on page PAGE (default: 1).\n"
    "  --help     print this text and exit\n"
    "  --version  print the version and exit\n";

}  // namespace

int main(int argc, char** argv) {
  // Only as the sole word: with a second word "--help" is a start page that
  // is no number, like any other. Answered even while a copy runs.
  if (argc == 2) {
    const std::string_view word = argv[1];
    if (word == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (word == "--version") {
      std::printf("brvintro %s\n", BRV_VERSION);
      return 0;
    }
  }

  // A second copy brings the running one forward and ends before anything
  // else: no window, no command line, no page file, no settings.
  brv::InstanceMarker marker = brv::InstanceMarker::Acquire();
  if (marker.alreadyRunning()) {
    brv::SendComeForward(marker, brv::kApplicationTitle, brv::ActivationHintFromEnvironment());
    return 0;
  }

  // The words after the program's name, exactly as the system passed them
  // (a start with an empty argument vector has none, not even a name).
  std::vector<std::string> args;
  if (argc > 1) args.assign(argv + 1, argv + argc);

  // Fontconfig reads its configuration while Qt connects to the display.
  const brv::FontconfigWarmUp fontconfig;

  // Every word is a start page or a page file, so Qt sees none of them: it
  // would act on -platform, -display, -stylesheet or -reverse. Its environment
  // variables still apply.
  char ownName[] = "brvintro";
  int qtArgc = 1;
  char* qtArgv[] = {argc > 0 && argv[0] ? argv[0] : ownName, nullptr};
  brv::ChoosePlatformForThisProcess();
  QApplication app(qtArgc, qtArgv);
  QApplication::setApplicationName(QStringLiteral("brvintro"));
  // The desktop entry brvintro.desktop names the program in task bars: on
  // Wayland through this application id, on X11 through WM_CLASS.
  QGuiApplication::setDesktopFileName(QStringLiteral("brvintro"));
  brv::InstallFontSubstitutes();
  brv::StartWarmUp warmUp(fontconfig);
  // The accessibility bridge is made on the first question to it, and its
  // connection to the session bus waits: asked now, that wait passes while
  // the warm-up works.
  brv::InstallAccessibility();
  QAccessible::isActive();
  QIcon icon;
  icon.addFile(QStringLiteral(":/brv/mainicon16.png"));
  icon.addFile(QStringLiteral(":/brv/mainicon32.png"));
  QApplication::setWindowIcon(icon);

  brv::TfrmHelp frmHelp(std::move(args));
  brv::AskForFrame(&frmHelp);
  brv::ComeForwardServer server;
  if (marker.held()) server.listen(marker, QString::fromLatin1(brv::kApplicationTitle));
  QObject::connect(&server, &brv::ComeForwardServer::comeForward, &frmHelp,
                   [&frmHelp](const QString& startupId, const QString& activationToken) {
                     brv::BringForward(&frmHelp, {startupId.toStdString(), activationToken.toStdString()});
                   });
  frmHelp.show();
  if (!brv::KeepAboveOffered())
    std::fputs("brvintro: this desktop does not let the window stay above other windows\n", stderr);
  QApplication::exec();
  // A print stuck with a print server that never answers is abandoned, not
  // waited for: closing the window ends the program at once.
  if (brv::PrintHandOverPending()) {
    std::fflush(nullptr);
    std::_Exit(0);
  }
  return 0;
}
