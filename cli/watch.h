#pragma once
#include <iosfwd>
#include <string>
#include <vector>

namespace brvcli {

// `brvintro-pages watch [PAGE [PAGEFILE]] [-o FILE] [--ticked]`: check's
// findings, and with -o a picture of page PAGE, each time the page file or a
// picture it names is saved; until Ctrl-C, which ends it with 0.
int RunWatch(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace brvcli
