// The full path and the current folder on Windows: the system's own
// expansion, as a program that calls GetFullPathNameA gets it.
#include <windows.h>

#include "cmdline.h"

namespace brv {

namespace {

std::string SystemFullPath(const std::string& name) {
  std::string out(MAX_PATH, '\0');
  for (int attempt = 0; attempt < 3; ++attempt) {
    const DWORD n = ::GetFullPathNameA(name.c_str(), static_cast<DWORD>(out.size()), out.data(), nullptr);
    if (n == 0) return {};
    if (n < out.size()) {
      out.resize(n);
      return out;
    }
    out.assign(n, '\0');  // n is the size it needs, terminator included
  }
  return {};
}

// Names that the system takes from a root or a drive of their own: "\x",
// "/x", "C:x", "C:\x", "\\server\share".
bool NamesOwnRoot(std::string_view name) {
  return name.front() == '\\' || name.front() == '/' || (name.size() >= 2 && name[1] == ':');
}

}  // namespace

std::string FullPath(std::string_view name, std::string_view cwd) {
  if (name.empty()) return {};
  if (NamesOwnRoot(name)) return SystemFullPath(std::string(name));
  if (cwd.empty()) return {};
  std::string joined(cwd);
  if (joined.back() != '\\' && joined.back() != '/') joined += '\\';
  joined.append(name);
  return SystemFullPath(joined);
}

std::string CurrentDirectory() {
  std::string out(MAX_PATH, '\0');
  for (int attempt = 0; attempt < 3; ++attempt) {
    const DWORD n = ::GetCurrentDirectoryA(static_cast<DWORD>(out.size()), out.data());
    if (n == 0) return {};
    if (n < out.size()) {
      out.resize(n);
      return out;
    }
    out.assign(n, '\0');
  }
  return {};
}

}  // namespace brv
