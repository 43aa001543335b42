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
// folder). On Windows the system expands it (GetFullPathNameA), with `cwd`
// as the current folder for a name relative to it; a name that names its
// own drive or root keeps it.
std::string FullPath(std::string_view name, std::string_view cwd);

// The options the program answers without a window. Each counts only as the
// one word after the program's name; with any other word beside it, it is a
// start page like any word that is not a number.
enum class Option { None, Help, Version, Wanted, Running };
Option ReadOption(const std::vector<std::string>& args);

// The words after the program's own name in a command line handed over as
// one string: blanks (codes 1 to 32) part words, a double quote opens a
// stretch up to the next one or the end in which blanks are text, the quotes
// themselves go, "" where a word would begin counts as a blank, and there is
// no escape. A word that comes out empty ends the list.
std::vector<std::string> SplitCommandLine(std::string_view line);

// `args` are the words after the program's own name.
CommandLine ReadCommandLine(const std::vector<std::string>& args, std::string_view cwd);

// The process's current folder, or empty when it cannot be read.
std::string CurrentDirectory();

}  // namespace brv
