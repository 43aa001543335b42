#pragma once
#include <iosfwd>
#include <string>
#include <vector>

namespace brvcli {

// `brvintro-pages check [PAGEFILE]`: every problem of the page file as
// FILE:LINE: error|warning: message, then a summary. 0 without errors, 1 with
// one, 2 for wrong usage. `args` are the words after "check".
int RunCheck(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace brvcli
