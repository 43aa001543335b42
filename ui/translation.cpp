#include "translation.h"

#include <QCoreApplication>
#include <QTranslator>

namespace brv {

bool InstallTranslation(const QLocale& locale) {
  static QTranslator translator;
  QCoreApplication::removeTranslator(&translator);
  // Built into the program (":/i18n/brvintro_de.qm" ...): no install path to find.
  if (!translator.load(locale, QStringLiteral("brvintro"), QStringLiteral("_"), QStringLiteral(":/i18n")))
    return false;
  return QCoreApplication::installTranslator(&translator);
}

}  // namespace brv
