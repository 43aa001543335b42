// brvintro-pages: tools for page authors. One verb per command.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "dump.h"
#include "map.h"
#ifdef BRV_CLI_WITH_WINDOW
#include "check.h"
#include "render.h"
#endif

namespace {

constexpr const char* kUsage =
    "usage: brvintro-pages dump PAGE [PAGEFILE] [--view [--metrics fixed:CW,LH [--default-height N]]]\n"
    "       brvintro-pages check [PAGEFILE]\n"
    "       brvintro-pages render PAGE OUT.png [PAGEFILE]\n"
    "       brvintro-pages render-all OUTDIR [PAGEFILE]\n"
    "       brvintro-pages map [PAGEFILE]\n"
    "PAGEFILE is BRVIntro.ini in the current folder unless given.\n"
    "  dump        print page PAGE as JSON; --view adds the page as laid out in the\n"
    "              intro window, with its real fonts, or with --metrics with a model\n"
    "              font of CW x LH pixels (and a default window height of N)\n"
    "  check       report each problem as FILE:LINE: error|warning: message, then a\n"
    "              summary; exit 1 when there is an error. Picture paths are read\n"
    "              from the current folder, as the program reads them: run check in\n"
    "              the folder the program runs in\n"
    "  render      save the intro window showing page PAGE as a PNG\n"
    "  render-all  save page-N.png for every page and an index.html linking them\n"
    "  map         print the pages and their Next, Back and link arrows as a\n"
    "              Graphviz DOT graph\n";

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> words(argv + (argc > 0 ? 1 : 0), argv + argc);
  try {
    int rc = brvcli::kUsageError;
    const std::string verb = words.empty() ? std::string() : words[0];
    const std::vector<std::string> args = words.empty() ? words : std::vector<std::string>(words.begin() + 1, words.end());
    if (verb == "dump") rc = brvcli::RunDump(args, std::cout, std::cerr);
    if (verb == "map") rc = brvcli::RunMap(args, std::cout, std::cerr);
#ifdef BRV_CLI_WITH_WINDOW
    if (verb == "check") rc = brvcli::RunCheck(args, std::cout, std::cerr);
    if (verb == "render") rc = brvcli::RunRender(args, std::cout, std::cerr);
    if (verb == "render-all") rc = brvcli::RunRenderAll(args, std::cout, std::cerr);
#endif
    if (rc == brvcli::kUsageError) {
      std::cerr << kUsage;
#ifndef BRV_CLI_WITH_WINDOW
      std::cerr << "This build has no intro window: check, render, render-all and dump --view\n"
                   "without --metrics are not available.\n";
#endif
    }
    return rc;
  } catch (const std::exception& e) {
    std::cerr << "brvintro-pages: " << e.what() << "\n";
    return 1;
  }
}
