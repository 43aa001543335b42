#pragma once
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace brvcli {

struct PageSet;

enum class Severity { Error, Warning, Note };

// One problem of a page file, at its line (0: the file as a whole).
struct Finding {
  int line = 0;
  Severity severity = Severity::Warning;
  std::string message;
  std::optional<std::int32_t> page;  // the page it concerns, when one
};

// Every problem of the page file, in the order of its lines. `shownName`
// is the page file's name as the author gave it.
std::vector<Finding> CheckPages(const std::string& shownName, const PageSet& pages);

// "FILE:LINE: error: message", without a line end.
std::string FormatFinding(const std::string& shownName, const Finding& finding);

// `brvintro-pages check [PAGEFILE]`: every problem of the page file as
// FILE:LINE: error|warning|note: message, then a summary. 0 without errors,
// 1 with one, 2 for wrong usage. `args` are the words after "check".
int RunCheck(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace brvcli
