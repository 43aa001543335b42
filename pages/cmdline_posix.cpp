// The full path and the current folder on POSIX systems.
#include <unistd.h>

#include <cerrno>

#include "cmdline.h"

namespace brv {

std::string FullPath(std::string_view name, std::string_view cwd) {
  if (name.empty()) return {};
  std::string joined;
  if (name.front() == '/') {
    joined = std::string(name);
  } else {
    if (cwd.empty() || cwd.front() != '/') return {};
    joined = std::string(cwd) + "/" + std::string(name);
  }

  std::vector<std::string_view> parts;
  const std::string_view all(joined);
  std::size_t pos = 0;
  while (pos <= all.size()) {
    std::size_t slash = all.find('/', pos);
    if (slash == std::string_view::npos) slash = all.size();
    const std::string_view part = all.substr(pos, slash - pos);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();  // "/.." stays "/"
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    pos = slash + 1;
  }

  std::string out;
  for (const std::string_view part : parts) {
    out += '/';
    out += part;
  }
  return out.empty() ? "/" : out;
}

std::string CurrentDirectory() {
  std::string buffer(256, '\0');
  for (;;) {
    if (::getcwd(buffer.data(), buffer.size()) != nullptr) {
      buffer.resize(std::char_traits<char>::length(buffer.c_str()));
      return buffer;
    }
    if (errno != ERANGE || buffer.size() > (1u << 20)) return {};
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace brv
