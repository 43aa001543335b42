// Print loads the printing module on its first press: the print system's
// libraries cost start-up time, and most runs never print. Measured in Xvfb
// with openbox, 100 alternated starts, three runs: with Qt Print Support and
// CUPS loaded at start the first frame came 21 to 24 ms later (of 50 to 65).
#include "printing.h"

#include <sys/stat.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLibrary>
#include <QStringList>
#include <cstdio>

#include "brvprint.h"

namespace brv {
namespace {

QStringList ModuleFolders() {
  const QString here = QCoreApplication::applicationDirPath();
  return {here, QDir::cleanPath(here + QStringLiteral("/" BRV_PRINT_MODULE_RELDIR))};
}

QLibrary& Library() {
  static QLibrary library;
  return library;
}

// The module's entry point, or nullptr with the reason in *why.
BrvPrintEntry LoadEntry(QString* why) {
  QLibrary& library = Library();
  static BrvPrintEntry entry = nullptr;
  if (entry) return entry;
  const QStringList folders = ModuleFolders();
  QString file;
  QString notAFile;
  for (const QString& folder : folders) {
    const QString candidate = folder + QStringLiteral("/" BRV_PRINT_MODULE_FILE);
    struct stat st {};
    if (::stat(QFile::encodeName(candidate).constData(), &st) != 0) continue;
    // Loading opens the file and waits on a FIFO for ever: only a regular
    // file is a module.
    if (!S_ISREG(st.st_mode)) {
      if (notAFile.isEmpty()) notAFile = candidate + QStringLiteral(" is not a regular file");
      continue;
    }
    file = candidate;
    break;
  }
  if (file.isEmpty()) {
    *why = !notAFile.isEmpty() ? notAFile
                               : QStringLiteral(BRV_PRINT_MODULE_FILE " is in none of: ") +
                                     folders.join(QStringLiteral(", "));
    return nullptr;
  }
  library.setFileName(file);
  if (!library.load()) {
    *why = library.errorString();
    return nullptr;
  }
  entry = reinterpret_cast<BrvPrintEntry>(library.resolve(BRV_PRINT_ENTRY));
  // Qt gives no reason here; the missing name is the reason.
  if (!entry) *why = file + QStringLiteral(" has no " BRV_PRINT_ENTRY);
  return entry;
}

const char* MessageOf(PrintStatus status) {
  switch (status) {
    case PrintStatus::Printed:
    case PrintStatus::Abandoned:
      return nullptr;
    case PrintStatus::NoDefaultPrinter:
      return kNoDefaultPrinter;
    case PrintStatus::InProgress:
      return kPrintingInProgress;
    case PrintStatus::OutOfMemory:
      return kOutOfMemory;
    case PrintStatus::PrinterNotValid:
      break;
  }
  return kPrinterNotValid;  // and any code this build does not know
}

}  // namespace

void PrintWindow(QWidget* window, std::chrono::milliseconds reachTimeout) {
  QString why;
  const BrvPrintEntry entry = LoadEntry(&why);
  if (!entry) {
    // The user sees what any unusable printer shows; the cause is for whoever installed us.
    std::fprintf(stderr, "brvintro: cannot load the printing module: %s\n", qPrintable(why));
    throw PrintError(kPrinterNotValid);
  }
  if (const char* message =
          MessageOf(static_cast<PrintStatus>(entry(window, static_cast<int>(reachTimeout.count())))))
    throw PrintError(message);
}

bool PrintHandOverPending() {
  // Nothing can be pending before the module has been loaded.
  if (!Library().isLoaded()) return false;
  const auto pending = reinterpret_cast<BrvPrintPending>(Library().resolve(BRV_PRINT_PENDING));
  return pending && pending() != 0;
}

}  // namespace brv
