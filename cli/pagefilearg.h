#pragma once
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace brvcli {

struct PageSet;

// The page file a command names: the word as given (or the default name) for
// messages, and its full path as the intro makes it.
struct PageFileArg {
  std::string shown;
  std::string full;  // empty when the name cannot be expanded
};

// The page file named by operands[index], or BRVIntro.ini when there are
// fewer operands.
PageFileArg PageFileNamed(const std::vector<std::string>& operands, std::size_t index);

// Why the tool cannot read this page file ("no such page file", "this is a
// folder, not a page file", ...), or empty when it can. Opened without
// blocking, so a FIFO is never waited on; it reads as an empty file, as the
// intro reads it.
std::string PageFileProblem(const PageFileArg& file);

// The same, said on `err` as "brvintro-pages: NAME: why"; false when said.
bool PageFileReadableOrSay(const PageFileArg& file, std::ostream& err);

// The message for a page file whose bytes do not fit in memory.
std::string TooLargeProblem(const PageFileArg& file);

// Reads the pages of `file` once; why it could not, or empty.
std::string LoadPageSet(const PageFileArg& file, PageSet& pages);
// The same, saying why not on `err` as "brvintro-pages: NAME: why".
bool LoadPagesOrSay(const PageFileArg& file, PageSet& pages, std::ostream& err);

// Takes the flag out of `args`, however often given; true when it was there.
bool TakeFlag(std::vector<std::string>& args, std::string_view flag);

// PAGE as the intro reads its start page, NumberOrDefault with 1. A word
// that is no number says on `err` which page is shown instead.
std::int32_t PageNumberArg(const std::string& word, std::ostream& err);

}  // namespace brvcli
