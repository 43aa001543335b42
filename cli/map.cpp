/*
 * Writes the page graph as Graphviz text: first a node for each page, then the edges between them.
 * The pages are loaded completely before anything is printed, so a file that cannot be read leaves
 * `out` empty. Texts from the page file pass through DotQuoted, which keeps them from breaking the
 * syntax.
 */
#include "map.h"

#include <ostream>

#include "cmdline.h"
#include "dump.h"
#include "pagefilearg.h"
#include "pagegraph.h"
#include "text.h"
#include "window.h"

namespace brvcli {

namespace {

// Nodes and edges both take their identifier from here; it must be the same in both for an edge to
// meet its node.
std::string NodeId(std::int32_t n) { return DotQuoted(brv::PageSectionName(n)); }

}  // namespace

std::string DotQuoted(std::string_view utf8) {
  std::string out = "\"";
  for (const char c : utf8) {
    // A backslash starts an escape in a label (\n, \l, \N ...): keep it literal.
    if (c == '"' || c == '\\') out += '\\';
    if (c == '\n' || c == '\r') {
      // A raw line break becomes a backslash and an "n", which DOT shows as a new line in the
      // label.
      out += "\\n";
      continue;
    }
    out += c;
  }
  return out + "\"";
}

int RunMap(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.size() > 1) return kUsageError;
  const PageFileArg file = PageFileNamed(args, 0);
  PageSet pages;
  if (!LoadPagesOrSay(file, pages, err)) return 1;
  out << "digraph pages {\n"
      << "  // next: solid, back: dashed, link: dotted; pages without a section: red, dashed\n"
      << "  node [shape=box, fontname=\"Liberation Sans\"];\n";
  // The set includes the target of each edge, so pages that are only linked to get their red node
  // here.
  for (const std::int32_t n : pages.all) {
    if (pages.hasSection(n)) {
      const std::string title = WithoutMnemonics(brv::DecodeText(pages.entries.at(n).Title));
      // Page 3 titled "Welcome" is labelled with "3" above "Welcome"; an untitled page has just
      // its number.
      const std::string label = title.empty() ? std::to_string(n) : std::to_string(n) + "\n" + title;
      out << "  " << NodeId(n) << " [label=" << DotQuoted(label) << "];\n";
    } else {
      out << "  " << NodeId(n) << " [label=" << DotQuoted(std::to_string(n) + "\n(no section)")
          << ", style=dashed, color=red, fontcolor=red];\n";
    }
  }
  for (const PageEdge& e : pages.edges) {
    out << "  " << NodeId(e.from) << " -> " << NodeId(e.to);
    switch (e.kind) {
      case EdgeKind::Next:
        out << " [style=solid, label=\"Next\"]";
        break;
      case EdgeKind::Back:
        out << " [style=dashed, label=\"Back\"]";
        break;
      case EdgeKind::Link:
        out << " [style=dotted, label=" << DotQuoted(WithoutMnemonics(brv::DecodeText(e.text))) << "]";
        break;
    }
    out << ";\n";
  }
  out << "}\n";
  return 0;
}

}  // namespace brvcli
