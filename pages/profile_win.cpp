// One value read or written on Windows: the system's own profile functions,
// which are what the platform's programs use, so that a bare file name is
// the Windows folder's file and every rule of theirs holds. Our reader and
// writer (profile.cpp, profileedit.cpp) are built too; a test holds them to
// these.
#include <windows.h>
// Its A-or-W macros would rename our functions of these names.
#undef GetPrivateProfileString
#undef WritePrivateProfileString

#include <vector>

#include "profile.h"

namespace brv {

std::string GetPrivateProfileString(std::string_view section, std::string_view key, std::string_view def,
                                    std::size_t bufferSize, const std::string& path, ReadAs) {
  if (bufferSize == 0) return {};
  std::vector<char> buffer(bufferSize, '\0');
  const DWORD n = ::GetPrivateProfileStringA(std::string(section).c_str(), std::string(key).c_str(),
                                             std::string(def).c_str(), buffer.data(),
                                             static_cast<DWORD>(bufferSize), path.c_str());
  return std::string(buffer.data(), n);
}

bool WritePrivateProfileString(std::string_view section, std::string_view key, std::string_view value,
                               const std::string& path) {
  // The same writes refused as on Linux: the system would store a line
  // break or a key that does not read back as itself.
  if (path.empty() || !WritableProfileEntry(section, key, value)) return false;
  return ::WritePrivateProfileStringA(std::string(section).c_str(), std::string(key).c_str(),
                                      std::string(value).c_str(), path.c_str()) != 0;
}

}  // namespace brv
