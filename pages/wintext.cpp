/*
 * Turns code page text into UTF-16 in two passes, one to measure and one to fill.
 */
#include "wintext.h"

#include <windows.h>

namespace brv {

std::wstring WideFromSystem(const std::string& name) {
  if (name.empty()) return {};
  const int size = static_cast<int>(name.size());
  // The explicit length means units counts no terminator.
  const int units = ::MultiByteToWideChar(CP_ACP, 0, name.data(), size, nullptr, 0);
  if (units <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(units), L'\0');
  ::MultiByteToWideChar(CP_ACP, 0, name.data(), size, wide.data(), units);
  return wide;
}

}  // namespace brv
