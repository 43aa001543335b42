#pragma once
// The flags every benchmark of ours takes, taken out of the command line
// before the benchmark library sees the rest:
//   --brv_dir=DIR   where the benchmark keeps its files (made when missing)
//   --brv_smoke     one iteration of each, for the build's test run

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace brvbench {

struct Flags {
  std::string dir;
  bool smoke = false;
  std::vector<char*> rest;  // for the benchmark library, the program's name first
};

// `takeOwn` may claim further flags of the benchmark's own. False, with
// `usage` printed, when no folder is given.
inline bool TakeFlags(int argc, char** argv, const char* usage, Flags& flags,
                      const std::function<bool(const std::string&)>& takeOwn = {}) {
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--brv_dir=", 0) == 0) {
      flags.dir = arg.substr(10);
    } else if (arg == "--brv_smoke") {
      flags.smoke = true;
    } else if (!(i > 0 && takeOwn && takeOwn(arg))) {
      flags.rest.push_back(argv[i]);
    }
  }
  if (flags.dir.empty()) {
    std::fprintf(stderr, "usage: %s --brv_dir=DIR %s[benchmark flags]\n", argv[0], usage);
    return false;
  }
  std::filesystem::create_directories(flags.dir);
  return true;
}

}  // namespace brvbench
