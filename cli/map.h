#pragma once
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace brvcli {

// A text as a DOT quoted string, quotes included.
std::string DotQuoted(std::string_view utf8);

// `brvintro-pages map [PAGEFILE]`: the pages and the ways between them as a
// Graphviz graph. `args` are the words after "map".
int RunMap(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace brvcli
