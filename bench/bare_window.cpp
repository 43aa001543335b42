// A second reference for a start: a window of the intro's size with a
// layout, one label and a fixed size. Against the plain label it shows what
// a layout and a size constraint cost on their own.
#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include "modelwindow.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.setFixedSize(brv::kWindowContentWidth, brv::kWindowClientHeight);
  auto* layout = new QVBoxLayout(&window);
  layout->addWidget(new QLabel(QStringLiteral("Brivant Intro"), &window));
  window.show();
  return QApplication::exec();
}
