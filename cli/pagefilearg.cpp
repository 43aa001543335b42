/*
 * Turns the page file operand and the page number of a command into values, and loads the page
 * file with a reason in words when that fails. A PageFileArg is made first; the functions
 * returning a string give the reason, empty for success, and their OrSay forms print it and return
 * a bool.
 */
#include "pagefilearg.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <ostream>

#include "cmdline.h"
#include "fd.h"
#include "number.h"
#include "pagegraph.h"
#include "sysfile.h"

namespace brvcli {
namespace {

// True when there is no problem; otherwise says it on `err`.
bool NoProblemOrSay(const PageFileArg& file, const std::string& problem, std::ostream& err) {
  if (problem.empty()) return true;
  err << "brvintro-pages: " << file.shown << ": " << problem << "\n";
  return false;
}

}  // namespace

PageFileArg PageFileNamed(const std::vector<std::string>& operands, std::size_t index) {
  PageFileArg file;
  file.shown = index < operands.size() ? operands[index] : std::string(brv::kDefaultPageFile);
  // Expanded against the folder that is current at the time of the call.
  file.full = brv::FullPath(file.shown, brv::CurrentDirectory());
  return file;
}

std::string PageFileProblem(const PageFileArg& file) {
  if (file.full.empty()) return "no such page file";
  struct stat st {};
  if (::stat(file.full.c_str(), &st) != 0) {
    // ENOTDIR means that a part of the path before the last is not a folder, so the file cannot
    // exist either.
    if (errno == ENOENT || errno == ENOTDIR) return "no such page file (" + file.full + ")";
    return std::string("the page file cannot be read: ") + std::strerror(errno);
  }
  if (S_ISDIR(st.st_mode)) return "this is a folder, not a page file";
  // A file that stat can see may still refuse to open, for example for lack of permission, so
  // opening it is tried too.
  const brv::Fd fd = brv::OpenForReading(file.full);
  if (!fd) return std::string("the page file cannot be read: ") + std::strerror(errno);
  return {};
}

bool PageFileReadableOrSay(const PageFileArg& file, std::ostream& err) {
  return NoProblemOrSay(file, PageFileProblem(file), err);
}

std::string TooLargeProblem(const PageFileArg& file) {
  struct stat st {};
  // The size is only for the message; it is given as 0 if stat fails by now.
  const long long size = ::stat(file.full.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : 0;
  return "the page file is too large to read into memory (" + std::to_string(size) + " bytes)";
}

std::string LoadPageSet(const PageFileArg& file, PageSet& pages) {
  if (std::string problem = PageFileProblem(file); !problem.empty()) return problem;
  try {
    if (LoadPages(file.full, pages)) return {};
    if (pages.profile.readError() != EFBIG) return "the page file cannot be read";
  } catch (const std::bad_alloc&) {
  }
  // Reached for EFBIG and for bad_alloc alike. Dropping the half-filled pages gives their memory
  // back before the message is built.
  pages = PageSet{};
  return TooLargeProblem(file);
}

bool LoadPagesOrSay(const PageFileArg& file, PageSet& pages, std::ostream& err) {
  return NoProblemOrSay(file, LoadPageSet(file, pages), err);
}

bool TakeFlag(std::vector<std::string>& args, std::string_view flag) {
  // remove only moves the kept words forward, in their order; the erase below cuts off the
  // leftover tail.
  const auto rest = std::remove(args.begin(), args.end(), flag);
  const bool given = rest != args.end();
  args.erase(rest, args.end());
  return given;
}

std::int32_t PageNumberArg(const std::string& word, std::ostream& err) {
  const std::int32_t n = brv::NumberOrDefault(word, 1);
  // Reading the word with two different defaults tells a real 1 from a fallback: "1" gives 1 both
  // times, while "abc" gives 1 and then 0.
  if (n == 1 && brv::NumberOrDefault(word, 0) == 0) {
    err << "brvintro-pages: \"" << word << "\" is not a page number; showing page 1, as the intro does\n";
  }
  return n;
}

}  // namespace brvcli
