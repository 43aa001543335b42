/*
 * Orders findings by line and formats each one as a single line of text.
 */
#include "findings.h"

#include <algorithm>

namespace brvcli {

const char* SeverityName(Severity s) {
  switch (s) {
    case Severity::Error:
      return "error";
    case Severity::Warning:
      return "warning";
    case Severity::Note:
      break;
  }
  return "note";
}

void Findings::sortByLine() {
  // The sort must be stable, or findings on one line could swap places.
  std::stable_sort(all_.begin(), all_.end(),
                   [](const Finding& a, const Finding& b) { return a.line < b.line; });
}

std::string FormatFinding(const std::string& shownName, const Finding& f) {
  std::string out = shownName + ":";
  if (f.line > 0) out += std::to_string(f.line) + ":";
  // A column without a line is dropped, since it would read as a line number.
  if (f.line > 0 && f.column > 0) out += std::to_string(f.column) + ":";
  return out + " " + SeverityName(f.severity) + ": " + f.message;
}

}  // namespace brvcli
