#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace brv {

inline constexpr const char* kDefaultPageFile = "BRVIntro.ini";
inline constexpr std::size_t kPageFileNameMax = 255;

struct CommandLine {
  std::string PageFileName;  // empty: there is no page file
  std::int32_t StartPage = 1;
  std::int32_t ReturnPage = 0;
};

// `name` made absolute against `cwd` with "." and ".." resolved; the file need
// not exist. Empty when it cannot be expanded (an empty name, no current
// folder).
std::string FullPath(std::string_view name, std::string_view cwd);

// The options the program answers without a window. Each counts only as the
// one word after the program's name; with any other word beside it, it is a
// start page like any word that is not a number.
enum class Option { None, Help, Version, Wanted, Running };
Option ReadOption(const std::vector<std::string>& args);

// `args` are the words after the program's own name.
CommandLine ReadCommandLine(const std::vector<std::string>& args, std::string_view cwd);

// The process's current folder, or empty when it cannot be read.
std::string CurrentDirectory();

}  // namespace brv
