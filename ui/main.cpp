// The program block: one intro window, the event loop, exit code 0.
#include <QApplication>
#include <QIcon>
#include <string>
#include <vector>

#include "brvhlp.h"
#include "errorreport.h"
#include "fonts.h"

int main(int argc, char** argv) {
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
  frmHelp.show();
  QApplication::exec();
  return 0;
}
