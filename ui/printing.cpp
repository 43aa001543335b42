// Print loads the printing module on its first press: the print system's
// libraries cost start-up time, and most runs never print. Measured in Xvfb
// with openbox, 100 alternated starts, three runs: with Qt Print Support and
// CUPS loaded at start the first frame came 21 to 24 ms later (of 50 to 65).
#include "printing.h"

#include <QCoreApplication>
#include <cstdio>
#include <string>

#include "brvprint.h"
#include "modules.h"

namespace brv {
namespace {

Module& PrintModule() {
  static Module module(BRV_PRINT_MODULE_FILE);
  return module;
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
  std::string why;
  const auto entry = reinterpret_cast<BrvPrintEntry>(PrintModule().symbol(BRV_PRINT_ENTRY, &why));
  if (!entry) {
    // The user sees what any unusable printer shows; the cause is for whoever installed us.
    std::fprintf(stderr, "brvintro: cannot load the printing module: %s\n", why.c_str());
    throw Failure(kPrinterNotValid);
  }
  if (const char* message =
          MessageOf(static_cast<PrintStatus>(entry(window, static_cast<int>(reachTimeout.count())))))
    throw Failure(message);
}

bool PrintHandOverPending() {
  // Nothing can be pending before the module has been loaded.
  if (!PrintModule().loaded()) return false;
  std::string why;
  const auto pending = reinterpret_cast<BrvPrintPending>(PrintModule().symbol(BRV_PRINT_PENDING, &why));
  return pending && pending() != 0;
}

}  // namespace brv
