#pragma once
#include <cstdint>
#include <iosfwd>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "pagefile.h"

namespace brvcli {

// Exit code for wrong usage; the caller prints the usage text.
inline constexpr int kUsageError = 2;

// Page n as the program reads it from `file` (a full path), keys in a fixed
// order. Texts are decoded for display so the JSON is valid UTF-8.
nlohmann::ordered_json PageJson(const std::string& file, std::int32_t n, const brv::PageEntry& page);

// `brvintro-pages dump PAGE [PAGEFILE]`; `args` are the words after "dump".
int RunDump(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace brvcli
