// The entry point of the printing module, shared by the module and the
// program that loads it. The module holds everything that needs the print
// system, so that the program starts without those libraries.
#pragma once

class QWidget;

namespace brv {

// What one press came to. Only codes cross the boundary: the program owns
// the messages, and no exception leaves the module.
enum class PrintStatus : int {
  Printed = 0,
  NoDefaultPrinter = 1,
  PrinterNotValid = 2,
  InProgress = 3,
  OutOfMemory = 4,
  // The application quit while the print system had the job; no message.
  Abandoned = 5,
};

}  // namespace brv

// The symbol carries the version of this interface: a module from another
// build of different shape is not found rather than called wrongly.
// A print server that has not answered the look-up of the default printer
// within reachTimeoutMs counts as none.
#define BRV_PRINT_ENTRY "brvPrintWindowV2"
using BrvPrintEntry = int (*)(QWidget* window, int reachTimeoutMs);

extern "C" __attribute__((visibility("default"))) int brvPrintWindowV2(QWidget* window,
                                                                       int reachTimeoutMs) noexcept;

// 1 while a hand-over is still with the print system, also one that no press
// waits for any more; 0 otherwise.
#define BRV_PRINT_PENDING "brvPrintPendingV1"
using BrvPrintPending = int (*)();

extern "C" __attribute__((visibility("default"))) int brvPrintPendingV1() noexcept;
