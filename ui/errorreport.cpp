#include "errorreport.h"

#include <QLabel>
#include <QMessageBox>
#include <cstdio>

#include "accessibility.h"

namespace brv {

void ShowErrorReport(QWidget* parent, const QString& message) {
  const QString text = message + QLatin1Char('.');
  std::fprintf(stderr, "brvintro: %s\n", text.toUtf8().constData());
  std::fflush(stderr);
  // Plain text: a message is never markup, whatever it holds.
  QMessageBox box(QMessageBox::Critical, QString::fromLatin1(kApplicationTitle), QString(), QMessageBox::Ok,
                  parent);
  box.setTextFormat(Qt::PlainText);
  box.setText(text);
  // The text labels the OK button, so a screen reader reads it with the
  // button that takes the focus, however the box was opened: Orca reads the
  // box itself only when it sees the box become the active window, which it
  // misses when the box opens from its own click.
  if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label")))
    LabelButtonBy(box.button(QMessageBox::Ok), label);
  box.exec();
}

}  // namespace brv
