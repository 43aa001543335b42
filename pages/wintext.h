// Names between the system code page, in which the intro keeps every path,
// and the wide form that the platform's file calls take.
#pragma once
#include <string>

namespace brv {

// Empty when `name` is empty or does not convert.
std::wstring WideFromSystem(const std::string& name);

}  // namespace brv
