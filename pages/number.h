#pragma once
#include <cstdint>
#include <string_view>

namespace brv {

// The one number rule for every number the program reads: leading blanks,
// then an optional sign and decimal digits, or "$" and hex digits (all 32
// bits, taken as signed); nothing may follow. Anything else gives `def`.
std::int32_t NumberOrDefault(std::string_view text, std::int32_t def);

}  // namespace brv
