// The floor for a start: the plainest Qt window there is, one label of the
// intro's size, shown. No layout, no size constraint.
#include <QApplication>
#include <QLabel>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QLabel label(QStringLiteral("Brivant Intro"));
  label.resize(549, 540);
  label.show();
  return QApplication::exec();
}
