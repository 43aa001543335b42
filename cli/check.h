#pragma once
#include <iosfwd>
#include <string>
#include <vector>

#include "findings.h"

namespace brvcli {

struct PageSet;

// Every problem of the page file, in the order of its lines. `shownName`
// is the page file's name as the author gave it.
std::vector<Finding> CheckPages(const std::string& shownName, const PageSet& pages);

// `brvintro-pages check [PAGEFILE]`: every problem of the page file as
// FILE:LINE: error|warning|note: message, then a summary. 0 without errors,
// 1 with one, 2 for wrong usage. `args` are the words after "check".
int RunCheck(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace brvcli
