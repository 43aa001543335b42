#include "errorreport.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMessageBox>
#include <cstdio>

#include "accessibility.h"
#include "window.h"

namespace brv {

QString ErrorMessage(const std::exception& error) {
  const auto* picture = dynamic_cast<const PictureError*>(&error);
  if (picture == nullptr) return QString::fromUtf8(error.what());
  const QString file = QString::fromStdString(picture->file());
  const PictureError::Figures& f = picture->figures();
  switch (picture->kind()) {
    case PictureError::Kind::CannotOpen:
      return QCoreApplication::translate("brv::Pictures", "The picture file \"%1\" cannot be opened")
          .arg(file);
    case PictureError::Kind::NotABitmap:
      return QCoreApplication::translate("brv::Pictures", "The picture file \"%1\" is not a valid bitmap")
          .arg(file);
    case PictureError::Kind::TooLarge:
      return QCoreApplication::translate(
                 "brv::Pictures",
                 "The picture file \"%1\" is too large: %2 x %3 pixels take %4.%5 MB, and a "
                 "picture may take at most %6 MB")
          .arg(file)
          .arg(f.Width)
          .arg(f.Height)
          .arg(f.TenthsMB / 10)
          .arg(f.TenthsMB % 10)
          .arg(f.LimitMB);
    case PictureError::Kind::Other:
      break;
  }
  return QString::fromUtf8(error.what());
}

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
