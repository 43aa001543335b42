// The floor for a start: a bare Qt Widgets window of the intro's size with
// one label, nothing else.
#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.setFixedSize(549, 540);
  auto* layout = new QVBoxLayout(&window);
  layout->addWidget(new QLabel(QStringLiteral("Brivant Intro"), &window));
  window.show();
  return QApplication::exec();
}
