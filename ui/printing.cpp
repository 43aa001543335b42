// Print loads the printing module on its first press: the print system's
// libraries cost start-up time, and most runs never print. Measured in Xvfb
// with openbox, 100 alternated starts, three runs: with Qt Print Support and
// CUPS loaded at start the first frame came 21 to 24 ms later (of 50 to 65).
#include "printing.h"

#include <QCoreApplication>
#include <QLibrary>
#include <cstdio>

#include "brvprint.h"
#include "module.h"

namespace brv {
namespace {

QLibrary& Library() {
  static QLibrary library;
  return library;
}

// The module's entry point, or nullptr with the reason in *why.
BrvPrintEntry LoadEntry(QString* why) {
  return reinterpret_cast<BrvPrintEntry>(
      ModuleSymbol(Library(), BRV_PRINT_MODULE_FILE, BRV_PRINT_ENTRY, why));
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

PrintError Failure(const char* message) {
  return PrintError(QCoreApplication::translate("brv::Printing", message).toStdString());
}

}  // namespace

void PrintWindow(QWidget* window, std::chrono::milliseconds reachTimeout) {
  QString why;
  const BrvPrintEntry entry = LoadEntry(&why);
  if (!entry) {
    // The user sees what any unusable printer shows; the cause is for whoever installed us.
    std::fprintf(stderr, "brvintro: cannot load the printing module: %s\n", qPrintable(why));
    throw Failure(kPrinterNotValid);
  }
  if (const char* message =
          MessageOf(static_cast<PrintStatus>(entry(window, static_cast<int>(reachTimeout.count())))))
    throw Failure(message);
}

bool PrintHandOverPending() {
  // Nothing can be pending before the module has been loaded.
  if (!Library().isLoaded()) return false;
  const auto pending = reinterpret_cast<BrvPrintPending>(Library().resolve(BRV_PRINT_PENDING));
  return pending && pending() != 0;
}

}  // namespace brv
