// The program block: one intro window, the event loop, exit code 0.
#include <QApplication>
#include <QIcon>
#include <string>
#include <vector>

#include "brvhlp.h"
#include "errorreport.h"
#include "fonts.h"
#include "singleinstance.h"

int main(int argc, char** argv) {
  // A second copy brings the running one forward and ends before anything
  // else: no window, no command line, no page file, no settings.
  brv::InstanceMarker marker = brv::InstanceMarker::Acquire();
  if (marker.alreadyRunning()) {
    brv::SendComeForward(marker, brv::kApplicationTitle);
    return 0;
  }

  // The words after the program's name, exactly as the system passed them,
  // taken before Qt removes the options it knows.
  std::vector<std::string> args(argv + 1, argv + argc);

  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("brvintro"));
  QIcon icon;
  icon.addFile(QStringLiteral(":/brv/mainicon16.png"));
  icon.addFile(QStringLiteral(":/brv/mainicon32.png"));
  QApplication::setWindowIcon(icon);
  brv::InstallFontSubstitutes();

  brv::TfrmHelp frmHelp(std::move(args));
  brv::ComeForwardServer server;
  if (marker.held()) server.listen(marker, QString::fromLatin1(brv::kApplicationTitle));
  QObject::connect(&server, &brv::ComeForwardServer::comeForward, &frmHelp,
                   [&frmHelp] { brv::BringForward(&frmHelp); });
  frmHelp.show();
  QApplication::exec();
  return 0;
}
