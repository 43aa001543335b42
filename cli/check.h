#pragma once
#include <iosfwd>
#include <string>
#include <vector>

#include "findings.h"

namespace brvcli {

struct PageSet;

// Every problem of the page file, in the order of its lines.
std::vector<Finding> CheckPages(const PageSet& pages);

// "1 error, 2 warnings in 3 pages", with the notes when there are any.
std::string Summary(std::size_t pages, const std::vector<Finding>& findings);

// The findings as check prints them, one a line, then the counts.
void ReportText(const std::string& name, std::size_t pages, const std::vector<Finding>& findings, bool strict,
                std::ostream& out);

// `brvintro-pages check [PAGEFILE] [--strict] [--json]`: every problem of
// the page file as FILE:LINE:COLUMN: error|warning|note: message, then a
// summary; with --json one JSON document instead. 0 without errors, 1 with
// one (or, with --strict, with a warning), 2 for wrong usage. `args` are the
// words after "check".
int RunCheck(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace brvcli
