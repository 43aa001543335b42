#pragma once
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "findings.h"

// Tours in several languages: the page file's texts as a gettext template,
// and a translated page file made from a translation of it.
namespace brvcli {

// One entry of a PO file as read.
struct PoEntry {
  int line = 0;  // of its first keyword
  std::optional<std::string> context;
  std::string id;
  std::string text;  // msgstr
  bool fuzzy = false;
  bool plural = false;
};

struct PoFile {
  std::vector<PoEntry> entries;   // without the header
  std::vector<Finding> problems;  // of the PO file itself, by its line
};

// Reads PO text: comments, flags, msgctxt, msgid, msgid_plural, msgstr and
// msgstr[n], strings continued on the next lines, C escapes, obsolete
// entries (#~, left out) and the header (left out; a charset other than
// UTF-8 is a problem).
PoFile ParsePo(std::string_view text);

// The text of a key as a translator sees it, and the context that tells it
// from the other texts: "P3 L2".
std::string TextContext(std::int32_t page, std::string_view key);

// `brvintro-pages pot [PAGEFILE]`: the template on standard output.
int RunPot(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// `brvintro-pages translate PO OUT [PAGEFILE]`: OUT is the page file with
// each translated text put in; what does not fit is warned of on `out`.
int RunTranslate(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace brvcli
