/*
 * Turns the words after the program's name into page numbers and an absolute page file path.
 * ReadCommandLine passes names through FullPath, which works on the text alone and follows no
 * symbolic links. ReadOption judges the same words separately.
 */
#include "cmdline.h"

#include <unistd.h>

#include <cerrno>

#include "number.h"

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

  // The parts are views into joined, which must stay unchanged until out is built. With cwd
  // "/a/b", "../c" joins to "/a/b/../c"; ".." drops b, leaving "/a/c".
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

Option ReadOption(const std::vector<std::string>& args) {
  if (args.size() != 1) return Option::None;
  const std::string& word = args[0];
  if (word == "--help") return Option::Help;
  if (word == "--version") return Option::Version;
  if (word == "--wanted") return Option::Wanted;
  if (word == "--running") return Option::Running;
  return Option::None;
}

CommandLine ReadCommandLine(const std::vector<std::string>& args, std::string_view cwd) {
  CommandLine result;  // StartPage 1, ReturnPage 0, no page file
  if (args.size() >= 3) return result;

  std::string path;
  if (args.empty()) {
    path = FullPath(kDefaultPageFile, cwd);
  } else {
    result.StartPage = NumberOrDefault(args[0], 1);
    // Starting on page 5 makes the first Next or Back go to page 1.
    if (result.StartPage != 1) result.ReturnPage = 1;
    path = FullPath(args.size() == 2 ? std::string_view(args[1]) : std::string_view(kDefaultPageFile), cwd);
  }
  // The limit counts bytes of the absolute path, so a long cwd uses up part of it.
  if (path.size() > kPageFileNameMax) path.resize(kPageFileNameMax);
  result.PageFileName = path;
  return result;
}

std::string CurrentDirectory() {
  std::string buffer(256, '\0');
  for (;;) {
    if (::getcwd(buffer.data(), buffer.size()) != nullptr) {
      buffer.resize(std::char_traits<char>::length(buffer.c_str()));
      return buffer;
    }
    // ERANGE means the buffer was too small; it doubles from 256 bytes, with a last try at 2 MiB.
    if (errno != ERANGE || buffer.size() > (1u << 20)) return {};
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace brv
