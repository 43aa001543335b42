#pragma once
#include <QString>
#include <exception>

#include "applicationtitle.h"

class QWidget;

namespace brv {

// The one error report: a modal stop box captioned with the application
// title, its text the message followed by ".". The same line goes to stderr,
// so a log or a test can read what the user saw.
void ShowErrorReport(QWidget* parent, const QString& message);

// The message of an error as the user reads it: in the user's language
// where the program says it itself, e.what() otherwise.
QString ErrorMessage(const std::exception& error);

// Runs an event handler; an error that escapes it is reported and the
// program goes on.
template <class Handler>
void RunHandler(QWidget* parent, Handler&& handler) {
  try {
    handler();
  } catch (const std::exception& e) {
    ShowErrorReport(parent, ErrorMessage(e));
  }
}

}  // namespace brv
