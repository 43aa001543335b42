#include "errorreport.h"

#include <QMessageBox>
#include <cstdio>

namespace brv {

void ShowErrorReport(QWidget* parent, const QString& message) {
  const QString text = message + QLatin1Char('.');
  std::fprintf(stderr, "brvintro: %s\n", text.toUtf8().constData());
  std::fflush(stderr);
  QMessageBox box(QMessageBox::Critical, QString::fromLatin1(kApplicationTitle), text, QMessageBox::Ok,
                  parent);
  box.exec();
}

}  // namespace brv
