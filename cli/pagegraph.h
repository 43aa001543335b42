#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "pagefile.h"
#include "scan.h"

namespace brvcli {

enum class EdgeKind { Next, Back, Link };

// One way the user can go from a page to another.
struct PageEdge {
  std::int32_t from = 0;
  std::int32_t to = 0;
  EdgeKind kind = EdgeKind::Next;
  int line = 0;      // 1..10 for a link
  std::string text;  // a link line's text, as read
};

// The pages of one page file and the ways between them.
struct PageSet {
  std::string file;          // full path
  brv::ProfileFile profile;  // the file, read once
  ScannedFile scan;
  std::map<std::int32_t, std::size_t> sections;    // page -> index of its (first) section in scan
  std::map<std::int32_t, brv::PageEntry> entries;  // every page with a section, as the program reads it
  std::vector<PageEdge> edges;                     // out of pages with a section, in page order
  std::set<std::int32_t> reachable;                // from page 1, through pages with a section
  // Every page with a section, every page reachable from page 1, and every
  // page one of them leads to.
  std::set<std::int32_t> all;

  bool hasSection(std::int32_t n) const { return sections.count(n) != 0; }
  const ScannedSection* section(std::int32_t n) const;
};

// The page whose section has this name ("P3", "p-2"), or none.
std::optional<std::int32_t> PageOfSection(std::string_view name);

// Next and Back when they are enabled, and every shown line with a link.
std::vector<PageEdge> EdgesOf(std::int32_t n, const brv::PageEntry& page);

// Reads the file once. False when it cannot be read.
bool LoadPages(const std::string& fullPath, PageSet& out);

// Page file text as the window shows it, by the ampersand rule (ampersand.h).
std::string WithoutMnemonics(std::string_view text);

}  // namespace brvcli
