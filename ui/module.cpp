#include "module.h"

#include <sys/stat.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringList>

namespace brv {

namespace {

// The module's file, or empty with the reason in *why.
QString FindModule(const QString& name, QString* why) {
  const QString here = QCoreApplication::applicationDirPath();
  const QStringList folders = {here, QDir::cleanPath(here + QStringLiteral("/" BRV_MODULE_RELDIR))};
  QString notAFile;
  for (const QString& folder : folders) {
    const QString candidate = folder + QLatin1Char('/') + name;
    struct stat st {};
    if (::stat(QFile::encodeName(candidate).constData(), &st) != 0) continue;
    // Loading opens the file and waits on a FIFO for ever: only a regular
    // file is a module.
    if (S_ISREG(st.st_mode)) return candidate;
    if (notAFile.isEmpty()) notAFile = candidate + QStringLiteral(" is not a regular file");
  }
  *why = !notAFile.isEmpty() ? notAFile
                             : name + QStringLiteral(" is in none of: ") + folders.join(QStringLiteral(", "));
  return {};
}

}  // namespace

QFunctionPointer ModuleSymbol(QLibrary& library, const char* fileName, const char* symbol, QString* why) {
  if (!library.isLoaded()) {
    const QString file = FindModule(QString::fromLatin1(fileName), why);
    if (file.isEmpty()) return nullptr;
    library.setFileName(file);
    if (!library.load()) {
      *why = library.errorString();
      return nullptr;
    }
  }
  const QFunctionPointer found = library.resolve(symbol);
  // Qt gives no reason here; the missing name is the reason.
  if (!found) *why = library.fileName() + QStringLiteral(" has no ") + QString::fromLatin1(symbol);
  return found;
}

}  // namespace brv
