// brvintro-pages: tools for page authors. One verb per command.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "dump.h"

namespace {

constexpr const char* kUsage =
    "usage: brvintro-pages dump PAGE [PAGEFILE] [--view --metrics fixed:CW,LH [--default-height N]]\n"
    "  dump   print page PAGE of PAGEFILE (default BRVIntro.ini) as JSON\n"
    "         --view --metrics fixed:CW,LH [--default-height N]: add the page as laid\n"
    "         out with a model font (CW x LH pixels) in the intro window\n";

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> words(argv + (argc > 0 ? 1 : 0), argv + argc);
  try {
    int rc = brvcli::kUsageError;
    if (!words.empty() && words[0] == "dump") {
      rc = brvcli::RunDump({words.begin() + 1, words.end()}, std::cout, std::cerr);
    }
    if (rc == brvcli::kUsageError) std::cerr << kUsage;
    return rc;
  } catch (const std::exception& e) {
    std::cerr << "brvintro-pages: " << e.what() << "\n";
    return 1;
  }
}
