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
#include "text.h"

namespace brv {

namespace {

// A text that the buffer cut in the middle of a UTF-8 character loses that
// half, as our reader's text does, so that what is shown still decodes; a
// number keeps it, so that it stays no number.
void DropCutCharacter(std::string& value) {
  std::size_t lead = value.size();
  while (lead > 0 && (static_cast<unsigned char>(value[lead - 1]) & 0xC0u) == 0x80u) --lead;
  if (lead == 0) return;
  --lead;
  const unsigned char c = static_cast<unsigned char>(value[lead]);
  const std::size_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
  if (value.size() - lead < need && IsValidUtf8(std::string_view(value).substr(0, lead))) value.resize(lead);
}

}  // namespace

std::string GetPrivateProfileString(std::string_view section, std::string_view key, std::string_view def,
                                    std::size_t bufferSize, const std::string& path, ReadAs as) {
  if (bufferSize == 0) return {};
  std::vector<char> buffer(bufferSize, '\0');
  const DWORD n = ::GetPrivateProfileStringA(std::string(section).c_str(), std::string(key).c_str(),
                                             std::string(def).c_str(), buffer.data(),
                                             static_cast<DWORD>(bufferSize), path.c_str());
  std::string value(buffer.data(), n);
  if (as == ReadAs::Text && n + 1 == bufferSize) DropCutCharacter(value);
  return value;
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
