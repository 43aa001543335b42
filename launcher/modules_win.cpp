// The loader's Windows half (modules.h). Windows has no owner or mode bits
// to check: who may write a module is its folder's access list, which the
// installer sets (an installed program's folder is writable by
// administrators only). So a module is looked for in one place alone, the
// program's own folder, by its full path: never through the search path,
// which holds the current folder.
#include <windows.h>

#include <cstring>

#include "modulebuildid.h"
#include "modules.h"

namespace brv {

namespace {

std::wstring OwnFolder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return {};
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);  // cut off: a longer path
  }
  const std::size_t cut = path.find_last_of(L"\\/");
  return cut == std::wstring::npos ? std::wstring() : path.substr(0, cut);
}

std::string Narrow(const std::wstring& text) {
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0,
                                      nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
  if (n > 0)
    ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), out.data(), n, nullptr,
                          nullptr);
  return out;
}

std::wstring Widen(const char* text) {
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n > 0 ? n : 1), L'\0');
  if (n > 0) ::MultiByteToWideChar(CP_UTF8, 0, text, -1, out.data(), n);
  out.resize(out.size() - 1);
  return out;
}

// The system's words for an error code, without the line end it adds.
std::string SystemMessage(DWORD code) {
  char* text = nullptr;
  const DWORD n = ::FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  std::string message = n > 0 && text ? std::string(text, n) : "error " + std::to_string(code);
  if (text) ::LocalFree(text);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.'))
    message.pop_back();
  return message;
}

}  // namespace

void* Module::symbol(const char* name, std::string* why) {
  if (!handle_ && refused_.empty()) {
    const std::wstring here = OwnFolder();
    const std::wstring path = here + L"\\" + Widen(fileName_);
    const std::string file = Narrow(path);
    const DWORD attributes = here.empty() ? INVALID_FILE_ATTRIBUTES : ::GetFileAttributesW(path.c_str());
    if (here.empty()) {
      refused_ = "the program's own folder is not known";
    } else if (attributes == INVALID_FILE_ATTRIBUTES) {
      const DWORD error = ::GetLastError();
      refused_ = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
                     ? std::string(fileName_) + " is not in " + Narrow(here)
                     : file + ": " + SystemMessage(error);
    } else if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) {
      refused_ = file + " is not a regular file";
    } else {
      // The DLLs the module needs are looked for beside it first.
      HMODULE module = ::LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
      if (!module) {
        refused_ = file + ": " + SystemMessage(::GetLastError());
      } else {
        const auto* build = reinterpret_cast<const char*>(
            reinterpret_cast<void*>(::GetProcAddress(module, BRV_MODULE_BUILD_SYMBOL)));
        if (!build)
          refused_ = file + " is from another build: it carries no build id";
        else if (std::strcmp(build, BRV_MODULE_BUILD_ID) != 0)
          refused_ = file + " is from another build (" + build + "; this one is " BRV_MODULE_BUILD_ID ")";
        // A refused module stays loaded: its constructors have run.
        if (refused_.empty()) handle_ = module;
      }
    }
  }
  if (!handle_) {
    *why = refused_;
    return nullptr;
  }
  void* found = reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(handle_), name));
  if (!found) *why = std::string(fileName_) + " has no " + name;
  return found;
}

}  // namespace brv
