#include "cmdline.h"

#include "number.h"

namespace brv {

std::vector<std::string> SplitCommandLine(std::string_view line) {
  const auto blank = [](char c) { return static_cast<unsigned char>(c) >= 1 && static_cast<unsigned char>(c) <= 32; };
  std::vector<std::string> words;
  std::size_t pos = 0;
  for (;;) {
    // Blanks, and an empty quoted string where a word would begin, part words.
    for (;;) {
      while (pos < line.size() && blank(line[pos])) ++pos;
      if (line.substr(pos, 2) != "\"\"") break;
      pos += 2;
    }
    std::string word;
    while (pos < line.size() && !blank(line[pos])) {
      if (line[pos] != '"') {
        word += line[pos++];
        continue;
      }
      const std::size_t close = line.find('"', pos + 1);
      const std::size_t end = close == std::string_view::npos ? line.size() : close;
      word.append(line.substr(pos + 1, end - pos - 1));
      pos = close == std::string_view::npos ? end : close + 1;
    }
    if (word.empty()) break;  // only at the end, as after a lone quote
    words.push_back(std::move(word));
  }
  if (!words.empty()) words.erase(words.begin());  // the program's own name
  return words;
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

}  // namespace brv
