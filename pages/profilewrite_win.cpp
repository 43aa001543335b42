// Our writer on Windows, for the tests that hold it to the system's own: the
// same text rule as on Linux (profileedit.cpp), the file replaced by a new
// one written beside it. The intro itself writes through the system's
// profile functions there (settings_win.cpp).
#include <sys/stat.h>
#include <windows.h>
// Its A-or-W macros would rename our own functions of these names.
#undef GetPrivateProfileString
#undef WritePrivateProfileString

#include <cerrno>
#include <string>

#include "profile.h"
#include "wintext.h"

namespace brv {

namespace {

bool WriteAll(HANDLE h, std::string_view data) {
  while (!data.empty()) {
    DWORD wrote = 0;
    const DWORD chunk = data.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(data.size());
    if (!::WriteFile(h, data.data(), chunk, &wrote, nullptr) || wrote == 0) return false;
    data.remove_prefix(wrote);
  }
  return true;
}

}  // namespace

bool WritePrivateProfileString(std::string_view section, std::string_view key, std::string_view value,
                               const std::string& path) {
  if (path.empty() || !WritableProfileEntry(section, key, value)) return false;
  std::string old;
  struct stat info {};
  int error = 0;
  const bool existed = ReadWholeFile(path, old, &info, error);
  if (!existed && error != ENOENT) return false;
  if (existed && !S_ISREG(info.st_mode)) return false;
  const std::string updated = ProfileWithValue(old, section, key, value);
  if (existed && updated == old) return true;

  const std::wstring target = WideFromSystem(path);
  if (target.empty()) return false;
  // A new file beside the old one, then put in its place in one step, so that
  // a reader sees the old file or the new one, never half of it.
  const std::wstring temporary =
      target + L".brvintro-tmp." + std::to_wstring(::GetCurrentProcessId()) + L"." + std::to_wstring(::GetTickCount());
  HANDLE h = ::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  bool ok = WriteAll(h, updated) && ::FlushFileBuffers(h);
  ok = ::CloseHandle(h) && ok;
  ok = ok && ::MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
  if (!ok) ::DeleteFileW(temporary.c_str());
  return ok;
}

}  // namespace brv
