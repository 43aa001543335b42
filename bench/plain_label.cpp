// The floor for a start: the plainest Qt window there is, one label of the
// intro's size, shown. No layout, no size constraint.
#include <QApplication>
#include <QLabel>

#include "modelwindow.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QLabel label(QStringLiteral("Brivant Intro"));
  label.resize(brv::kWindowContentWidth, brv::kWindowClientHeight);
  label.show();
  return QApplication::exec();
}
