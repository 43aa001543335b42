#pragma once
#include <QtGlobal>
#include <chrono>
#include <stdexcept>

class QWidget;

namespace brv {

// A print that could not be started; the message is shown as it is, the
// error report adds the full stop.
class PrintError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// In English; PrintWindow throws them in the user's language.
inline constexpr const char* kNoDefaultPrinter =
    QT_TRANSLATE_NOOP("brv::Printing", "There is no default printer currently selected");
inline constexpr const char* kPrinterNotValid =
    QT_TRANSLATE_NOOP("brv::Printing", "Printer selected is not valid");
inline constexpr const char* kPrintingInProgress = QT_TRANSLATE_NOOP("brv::Printing", "Printing in progress");
inline constexpr const char* kOutOfMemory = QT_TRANSLATE_NOOP("brv::Printing", "Out of memory");

// A healthy print server answers the look-up of the default printer in
// milliseconds; one that has not answered in this time counts as none.
inline constexpr std::chrono::milliseconds kPrintReachTimeout{5000};

// Prints the window as it looks now on one page of the default printer,
// scaled to fit the printable area at its top-left corner. Talking to the
// print system happens off the GUI thread; meanwhile this runs the event loop,
// so the window keeps repainting and taking input. Throws PrintError when no
// job could be opened; later failures of the print system are not reported.
// The work is done by the printing module, loaded on the first call from
// beside the program or from its library folder; a module that cannot be
// loaded shows as kPrinterNotValid, with the cause on standard error.
// A print server that takes the connection but never answers counts as no
// default printer after reachTimeout. When the application quits during a
// hand-over, the print returns at once and shows nothing.
void PrintWindow(QWidget* window, std::chrono::milliseconds reachTimeout = kPrintReachTimeout);

// True while a print is still with the print system, also one no press waits
// for any more: the program then ends without waiting for it.
bool PrintHandOverPending();

}  // namespace brv
