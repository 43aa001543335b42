/*
 * Builds the graph of pages from a page file. LoadPages scans the sections, maps their names to
 * page numbers, reads each page and gathers its edges, then walks from page 1 to find what is
 * reachable. Later steps use the results of earlier ones, so their order matters.
 */
#include "pagegraph.h"

#include <deque>

#include "ampersand.h"

namespace brvcli {

std::optional<std::int32_t> PageOfSection(std::string_view name) {
  if (name.size() < 2 || (name[0] != 'P' && name[0] != 'p')) return std::nullopt;
  const std::string_view number = name.substr(1);
  std::size_t i = number[0] == '-' ? 1 : 0;
  // A lone minus sign, as in "P-", has no digits and is no page.
  if (i == number.size()) return std::nullopt;
  long long value = 0;
  for (; i < number.size(); ++i) {
    // The limit is tested before each multiplication, so `value` cannot overflow a long long. It
    // lies above the 32-bit range, so no valid number is lost; the exact range is tested after the
    // loop.
    if (number[i] < '0' || number[i] > '9' || value > 3000000000LL) return std::nullopt;
    value = value * 10 + (number[i] - '0');
  }
  if (number[0] == '-') value = -value;
  if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
  const auto n = static_cast<std::int32_t>(value);
  // Only the name the program builds is read: no leading zeros, no "+".
  if (!SameName(name, brv::PageSectionName(n))) return std::nullopt;
  return n;
}

std::vector<PageEdge> EdgesOf(std::int32_t n, const brv::PageEntry& page) {
  std::vector<PageEdge> edges;
  // Next and Back count only when positive and carry item number 0; link edges carry their line's
  // number from 1 up.
  if (page.NextPage > 0) edges.push_back({n, page.NextPage, EdgeKind::Next, 0, {}});
  if (page.BackPage > 0) edges.push_back({n, page.BackPage, EdgeKind::Back, 0, {}});
  for (int i = 0; i < brv::kPageItems; ++i) {
    const brv::LineEntry& line = page.Lines[static_cast<std::size_t>(i)];
    // A hidden line cannot be clicked; any other link is followed, a
    // negative one too.
    if (!line.Text.empty() && line.Link != 0)
      edges.push_back({n, line.Link, EdgeKind::Link, i + 1, line.Text});
  }
  return edges;
}

// The pointer leads into `scan`, so it must not be kept after the set is loaded again or changed.
const ScannedSection* PageSet::section(std::int32_t n) const {
  const auto it = sections.find(n);
  return it == sections.end() ? nullptr : &scan.sections[it->second];
}

bool LoadPages(const std::string& fullPath, PageSet& out) {
  out = PageSet{};
  out.file = fullPath;
  out.profile = brv::ProfileFile(fullPath);
  // The profile stays in `out` on failure, because LoadPageSet asks it for the read error.
  if (!out.profile.exists()) return false;
  out.profile.indexSections();
  out.scan = ScanProfile(out.profile);
  for (std::size_t i = 0; i < out.scan.sections.size(); ++i) {
    if (const auto n = PageOfSection(out.scan.sections[i].name)) out.sections.emplace(*n, i);  // first wins
  }
  for (const auto& [n, index] : out.sections) {
    // Reads by the range of the scanned section, so the entry and the section's recorded lines
    // belong together.
    out.entries.emplace(n, brv::ReadPage(out.profile, out.scan.sections[index].range, n));
    for (PageEdge& e : EdgesOf(n, out.entries.at(n))) out.edges.push_back(std::move(e));
  }
  // A page without a section is an empty page whose defaults lead on for
  // ever; the walk stops there.
  std::multimap<std::int32_t, std::int32_t> targets;
  for (const PageEdge& e : out.edges) targets.emplace(e.from, e.to);
  std::deque<std::int32_t> todo{1};
  // Page 1 is the start and counts as reachable even without a section.
  out.reachable.insert(1);
  while (!todo.empty()) {
    const std::int32_t n = todo.front();
    todo.pop_front();
    const auto [first, last] = targets.equal_range(n);
    for (auto it = first; it != last; ++it) {
      // insert reports true only for a page not seen before, so each page is queued once and loops
      // in the tour end.
      if (out.reachable.insert(it->second).second) todo.push_back(it->second);
    }
  }
  // The full set joins reachable pages, pages with a section and edge targets. If page 5 is
  // unreachable and links to a page 9 without a section, both are included.
  out.all = out.reachable;
  for (const auto& [n, index] : out.sections) out.all.insert(n);
  for (const PageEdge& e : out.edges) out.all.insert(e.to);
  return true;
}

std::string WithoutMnemonics(std::string_view text) {
  std::string out;
  brv::ForEachShownCharacter(text, [&](std::size_t i, bool) { out += text[i]; });
  return out;
}

}  // namespace brvcli
