/*
 * Compares a page file as written with what the program reads from it, and reports the differences
 * to its author. CheckEncoding decides whether the file is text at all, CheckFile looks at
 * sections and stray lines across the file, and CheckPageText runs a short-lived PageText over one
 * section. The page checks set the scanned keys, which carry lines and columns, against the values
 * from the profile reader and the parsed page entry. Everything goes to the shared Findings;
 * CheckFile sets the page its findings belong to and clears it at the end, while CheckPageText
 * leaves that to its caller.
 */
#include "readchecks.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string>

#include "checktext.h"
#include "cmdline.h"
#include "measure.h"
#include "number.h"
#include "pagegraph.h"
#include "profile.h"
#include "text.h"

namespace brvcli {

namespace {

bool IsKnownKey(std::string_view name) {
  return std::any_of(brv::kPageKeys.begin(), brv::kPageKeys.end(),
                     [&](std::string_view key) { return SameName(name, key); });
}

// Why a key of a page section is never read, as a message.
std::string UnknownKeyMessage(const std::string& name) {
  std::string message = "key " + Quoted(name) + " is never read";
  if (!name.empty() && name[0] == '#') return message + " (a comment starts with \";\")";
  // Only a letter followed by nothing but digits gets here, so "Link" or "Back" misspelt goes on
  // to the spelling search below.
  if (name.size() >= 2 && (name[0] == 'L' || name[0] == 'l' || name[0] == 'B' || name[0] == 'b') &&
      name.find_first_not_of("0123456789", 1) == std::string::npos) {
    const std::string digits = name.substr(1);
    const std::size_t start = digits.find_first_not_of('0');
    const std::string plain = start == std::string::npos ? "0" : digits.substr(start);
    // "L03" gives digits "03" and plain "3", so "L3" is suggested; "L11" has no zeros to drop and
    // "L00" comes to 0, so both get the message about the range. The limit of two digits is tested
    // before std::stoi, which would throw on a number too large for an int.
    if (plain != digits && plain.size() <= 2 && std::stoi(plain) >= 1 &&
        std::stoi(plain) <= brv::kPageItems) {
      return message + " (did you mean \"" + name[0] + plain + "\"?)";
    }
    return message + " (lines and pictures go from 1 to 10)";
  }
  for (const std::string_view k : brv::kPageKeys) {
    // Keys of one or two characters are passed over, because two edits turn them into any other
    // name that short. The first key near enough is suggested, which need not be the nearest.
    if (k.size() > 2 && EditDistance(name, k) <= 2)
      return message + " (did you mean \"" + std::string(k) + "\"?)";
  }
  return message;
}

// A name that looks like a page's section but is not the one the program builds.
std::optional<std::string> NotAPageSection(std::string_view name) {
  std::string_view s = name;  // without blanks around it, as the reader takes it
  if (s.empty() || (s.front() != 'P' && s.front() != 'p')) return std::nullopt;
  s.remove_prefix(1);
  // After the "P" there must be a digit, and nothing but digits, signs and blanks. "Pictures" is
  // thus left alone as a section of some other use, while "P 2" goes on to be explained.
  if (s.find_first_of("0123456789") == std::string_view::npos ||
      s.find_first_not_of("+-0123456789 \t") != std::string_view::npos) {
    return std::nullopt;
  }
  std::string compact;
  for (const char c : s) {
    if (c != ' ' && c != '\t') compact += c;
  }
  if (!IsNumber(compact)) {
    return "section [" + std::string(name) + "] is never read: no page has that number";
  }
  // The name is built again from the number, so the message can show the spelling that is read: [P
  // 2] is compacted to "2" and answered with [P2].
  const std::string page = brv::PageSectionName(brv::NumberOrDefault(compact, 0));
  return "section [" + std::string(name) + "] is never read: page " + page.substr(1) + " reads [" + page +
         "]";
}

// Where a text's single "&"s are, and the text as shown with an underlined
// blank written "_".
struct LoneAmpersands {
  bool mistaken = false;     // before a blank, at the end, inside a word, before a sign
  bool atWordStart = false;  // before a letter or digit at the start of a word: may be meant
  std::string shown;
  std::size_t firstAt = std::string::npos;  // byte of the first single "&"
  std::string shownBefore;                  // the text before it
};

// "Q&A" is mistaken and shows as "QA"; "A & B" is mistaken and shows as "A _B", the blank after
// the "&" being swallowed into the "_"; "&File" only sets atWordStart and shows as "File". One
// text can set both flags.
LoneAmpersands FindLoneAmpersands(std::string_view utf8) {
  LoneAmpersands out;
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  // Bytes from 0x80 up count as letters, so a word beginning with an accented letter in UTF-8 is
  // treated like any other word.
  const auto alnum = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || (c & 0x80) != 0;
  };
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    if (utf8[i] != '&') {
      out.shown += utf8[i];
      continue;
    }
    // Pairs are taken from the left before anything else, so in "&&&" the first two make one shown
    // "&" and the third is the single one.
    if (i + 1 < utf8.size() && utf8[i + 1] == '&') {
      out.shown += '&';
      ++i;
      continue;
    }
    if (out.firstAt == std::string::npos) {
      out.firstAt = i;
      // This is the text as written, with any "&&" still double, because the caller counts its
      // characters to find a column in the file rather than in the shown line.
      out.shownBefore = std::string(utf8.substr(0, i));
    }
    const bool wordStart = i == 0 || blank(utf8[i - 1]);
    if (i + 1 < utf8.size() && wordStart && alnum(utf8[i + 1])) {
      out.atWordStart = true;
    } else {
      out.mistaken = true;
    }
    if (i + 1 < utf8.size() && blank(utf8[i + 1])) {
      out.shown += '_';
      ++i;
    }
  }
  return out;
}

// The checks of one page section.
class PageText {
 public:
  // The object keeps references only, so the page set, the section and the findings must outlive
  // it. Page n must have an entry, since at() throws otherwise.
  PageText(const PageSet& pages, std::int32_t n, const ScannedSection& s, Findings& out)
      : pages_(pages), n_(n), s_(s), page_(pages.entries.at(n)), out_(out) {}

  void run() {
    checkKeys();
    checkNumbers();
    checkPrefixOrder();
    checkLineLengths();
    checkAmpersands();
    checkLineHabits();
    // The binary search relies on the edges being sorted by their from page. With from pages 1, 1,
    // 2, 2, 3 and n = 2 it lands on the third edge and the loop stops at the fifth.
    const auto from = [this](const PageEdge& e) { return e.from < n_; };
    for (auto e = std::partition_point(pages_.edges.begin(), pages_.edges.end(), from);
         e != pages_.edges.end() && e->from == n_; ++e) {
      checkTarget(*e);
    }
  }

 private:
  // The value the program reads for a key that is there.
  std::string readValue(const ScannedKey& key) const {
    return brv::TrimControls(pages_.profile.getString(s_.range, key.name, ""));
  }

  void checkKeys() {
    std::map<std::string, int> seen;
    for (const ScannedKey& key : s_.keys) {
      if (!IsKnownKey(key.name)) {
        out_.warning(PlaceOf(key), UnknownKeyMessage(key.name));
        continue;
      }
      // emplace leaves an existing entry as it is, so the line number kept is that of the first
      // key, the one the message names. Upper-casing makes "next" and "NEXT" the same key.
      const auto [it, first] = seen.emplace(brv::UpperName(key.name), key.line);
      if (!first) {
        out_.warning(PlaceOf(key), "key " + Quoted(key.name) + " is given again; only the first, on line " +
                                       std::to_string(it->second) + ", is read");
        continue;
      }
      // The value is taken without readValue's trimming, which would make it shorter and look like
      // a cut. Repeated keys must have been dropped above, because the lookup goes by name and
      // would compare a later key with the first one's value.
      const std::string read = pages_.profile.getString(s_.range, key.name, "");
      if (key.value.size() > read.size()) {
        out_.warning({key.line, ValueColumn(key, read.size()), key.name},
                     "the value of " + key.name + " is " + std::to_string(key.value.size()) +
                         " bytes long; only the first " + std::to_string(read.size()) + " are read and " +
                         Quoted(std::string_view(key.value).substr(read.size())) + " is cut");
      }
    }
  }

  void checkTarget(const PageEdge& e) {
    if (pages_.hasSection(e.to)) return;
    const std::string target = "page " + std::to_string(e.to) + ", which has no section (an empty page)";
    if (e.kind == EdgeKind::Link) {
      const std::string key = brv::LineKey(e.line);
      // The pointer is used without a test because a link comes from a line key written in the
      // section. Next and Back can also lead somewhere by default with no key present, so they are
      // tested below. The offset 1 steps over the "@".
      out_.warning(PlaceInValue(*FirstKey(s_, key), 1), key + " links to " + target);
      return;
    }
    const char* name = e.kind == EdgeKind::Next ? "Next" : "Back";
    if (const ScannedKey* k = FirstKey(s_, name)) {
      out_.warning(PlaceInValue(*k, 0), std::string(name) + " leads to " + target);
    } else {
      out_.warning(PlaceOfKeyIn(s_, name),
                   std::string(name) + " leads by default to " + target +
                       (e.kind == EdgeKind::Next ? "; if this is the last page, write \"Next=0\"" : ""));
    }
  }

  void checkNumbers() {
    for (const char* name : {"Next", "Back"}) {
      const ScannedKey* key = FirstKey(s_, name);
      if (key == nullptr) continue;
      const std::string value = readValue(*key);
      if (IsNumber(value)) continue;
      out_.warning(PlaceInValue(*key, 0),
                   std::string(name) + " value " + Quoted(value) + " is not a number: it counts as 0, so " +
                       name + " is disabled and \"Don't Show This\" shows" +
                       (value.find(';') != std::string::npos
                            ? " (a comment stands on a line of its own, not after a value)"
                            : ""));
    }
    for (int i = 1; i <= brv::kPageItems; ++i) {
      const std::string name = brv::LineKey(i);
      const ScannedKey* key = FirstKey(s_, name);
      if (key == nullptr) continue;
      const std::string value = readValue(*key);
      // In "@5,Text" the comma is at 2 and the characters between "@" and it, "5", must be a
      // number. A value without a leading "@" claims no link and is none of this check's business.
      if (value.size() < 2 || value[0] != '@') continue;
      const std::size_t comma = value.find(',');
      if (comma == std::string::npos) {
        out_.warning(PlaceInValue(*key, 0),
                     name + " starts with \"@\" but has no \",\": it is no link and shows " +
                         Quoted(brv::ParseLineValue(value).Text));
      } else if (!IsNumber(value.substr(1, comma - 1))) {
        out_.warning(PlaceInValue(*key, 1), name + " link " + Quoted(value.substr(1, comma - 1)) +
                                                " is not a number: it counts as 0 and the line is no link");
      }
    }
  }

  // The link prefix is looked for first and the alignment second, so a
  // link written after the alignment is text.
  void checkPrefixOrder() {
    for (int i = 1; i <= brv::kPageItems; ++i) {
      const std::string name = brv::LineKey(i);
      const ScannedKey* key = FirstKey(s_, name);
      if (key == nullptr) continue;
      const std::string value = readValue(*key);
      // A value that begins with "@" already has its link part first and belongs to checkNumbers.
      if (value.size() < 3 || value[1] != ',' || value[0] == '@') continue;
      const std::string rest = value.substr(2);
      const std::size_t comma = rest.find(',');
      if (rest.size() < 2 || rest[0] != '@' || comma == std::string::npos ||
          !IsNumber(rest.substr(1, comma - 1)))
        continue;
      // For "C,@5,More" the rest is "@5,More", the link "@5," and the alignment "C,", so the
      // advice reads "@5,C,More".
      const std::string link = rest.substr(0, comma + 1);
      const std::string align = value.substr(0, 2);
      out_.warning(
          PlaceInValue(*key, 2),
          name + ": the alignment " + Quoted(align) + " comes before the link " + Quoted(link) +
              ", so the line shows " + Quoted(rest, 200) +
              " and is no link. The program reads the link first and the alignment after it: write " +
              Quoted(link + align + rest.substr(comma + 1), 200));
    }
  }

  void checkLineLengths() {
    for (int i = 1; i <= brv::kPageItems; ++i) {
      // The limit applies to characters, not bytes, so the text is decoded to code points first;
      // an accented letter that takes two bytes in UTF-8 counts once. Lines counts from 0 while
      // the keys count from 1.
      const std::u32string cps =
          brv::ToCodePoints(brv::DecodeText(page_.Lines[static_cast<std::size_t>(i - 1)].Text));
      if (cps.size() <= brv::kLineTextMax) continue;
      const std::string name = brv::LineKey(i);
      out_.warning(PlaceOfText(pages_, s_, name, page_.Lines[static_cast<std::size_t>(i - 1)].Text,
                               static_cast<int>(brv::kLineTextMax)),
                   name + " is " + std::to_string(cps.size()) + " characters long; only the first " +
                       std::to_string(brv::kLineTextMax) + " show and " +
                       Quoted(brv::ToUtf8(std::u32string_view(cps).substr(brv::kLineTextMax))) + " is cut");
    }
  }

  // A single "&" is not shown and underlines the character after it.
  void checkAmpersands() {
    const auto one = [&](const std::string& key, const std::string& bytes) {
      const LoneAmpersands found = FindLoneAmpersands(brv::DecodeText(bytes));
      const int before = found.firstAt == std::string::npos ? 0 : CharacterCount(found.shownBefore);
      const Place at = PlaceOfText(pages_, s_, key, bytes, before);
      // A text gets one finding at most: a mistaken "&" outranks one that may be meant, and the
      // place is that of the first single "&" of either kind.
      if (found.mistaken) {
        out_.warning(at, key + ": a single \"&\" is not shown and underlines the character after it: " +
                             Quoted(brv::DecodeText(bytes), 200) + " shows as " + Quoted(found.shown, 200) +
                             "; write \"&&\" for one \"&\"");
      } else if (found.atWordStart) {
        out_.note(at,
                  key + ": " + Quoted(brv::DecodeText(bytes), 200) + " shows as " + Quoted(found.shown, 200) +
                      " with the letter after \"&\" underlined; write \"&&\" if the \"&\" is meant to show");
      }
    };
    one("Title", page_.Title);
    for (int i = 1; i <= brv::kPageItems; ++i) {
      one(brv::LineKey(i), page_.Lines[static_cast<std::size_t>(i - 1)].Text);
    }
  }

  // What authors write on a line expecting it to act as elsewhere, and
  // what it shows instead.
  void checkLineHabits() {
    const auto blankBefore = [](const std::string& text, std::size_t at) {
      return at > 0 && (text[at - 1] == ' ' || text[at - 1] == '\t');
    };
    const auto semicolon = [&](const std::string& key, const std::string& text) {
      for (std::size_t at = text.find(';'); at != std::string::npos; at = text.find(';', at + 1)) {
        // Only a ";" after a blank looks like an attempted comment, so "a;b" is passed over. The
        // first such ";" ends the search, which gives one warning per text.
        if (!blankBefore(text, at)) continue;
        out_.warning(PlaceOfText(pages_, s_, key, text, CharacterCount(std::string_view(text).substr(0, at))),
                     key + ": a \";\" there is text, not the start of a comment: it shows " +
                         Quoted(text, 200) + ". A comment stands on a line of its own, starting with \";\"");
        return;
      }
    };
    semicolon("Title", page_.Title);
    for (int i = 1; i <= brv::kPageItems; ++i) {
      const std::string name = brv::LineKey(i);
      const ScannedKey* key = FirstKey(s_, name);
      if (key == nullptr) continue;
      const std::string value = readValue(*key);
      const brv::LineEntry& line = page_.Lines[static_cast<std::size_t>(i - 1)];
      if (value == "_") {
        out_.note(PlaceInValue(*key, 0), name +
                                             ": a line that is just \"_\" shows an underscore; for a blank "
                                             "line write \"C,_\" (a prefix, then \"_\")");
        continue;
      }
      semicolon(name, line.Text);
      // A prefix followed by "_" is the proper way to write a blank line, and its text is a single
      // blank. Without this exception "C,_" would be reported for the blank after its prefix.
      const bool blankLine = line.Text == " " && !value.empty() && value.back() == '_';
      if (blankLine || value.size() <= line.Text.size() || line.Text.empty() ||
          (line.Text[0] != ' ' && line.Text[0] != '\t'))
        continue;
      // The text is the tail of the value, so what precedes it is the prefix. "C, Hello" has 8
      // bytes and its text " Hello" 6, which leaves "C," and the advice "C,Hello". A text of
      // blanks alone leaves an empty rest.
      const std::string prefix = value.substr(0, value.size() - line.Text.size());
      const std::string rest = line.Text.substr(line.Text.find_first_not_of(" \t") == std::string::npos
                                                    ? line.Text.size()
                                                    : line.Text.find_first_not_of(" \t"));
      out_.warning(PlaceOfText(pages_, s_, name, line.Text),
                   name + ": the blank after the prefix " + Quoted(prefix) +
                       " is part of the text and shows" + (line.Link > 0 ? ", underlined," : "") +
                       " in front of " + Quoted(rest, 200) + ": write " + Quoted(prefix + rest, 200));
    }
  }

  const PageSet& pages_;
  const std::int32_t n_;
  const ScannedSection& s_;
  const brv::PageEntry& page_;
  Findings& out_;
};

}  // namespace

bool CheckEncoding(const PageSet& pages, Findings& out) {
  const std::string_view text = pages.profile.text();
  const bool utf8 = brv::IsValidUtf8(text);
  std::size_t odd = 0;
  std::size_t nul = 0;
  std::size_t first = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // Controls that no text editor writes, and bytes Windows-1252 leaves
    // undefined in a file that is not UTF-8. The reader's blanks are text:
    // DOS-era tools end a file with Ctrl-Z.
    const bool control =
        (c < 32 && c != '\n' && c != '\r' && !brv::IsBlank(static_cast<char>(c))) || c == 127;
    const bool undefined = !utf8 && (c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 || c == 0x9D);
    if (!control && !undefined) continue;
    // The old count is tested before it goes up, so first keeps the offset of the first odd byte,
    // counted from 0.
    if (odd++ == 0) first = i;
    nul += c == 0;
  }
  // Stray control bytes are tolerated below one in a hundred: in 10,000 bytes 99 pass and 100 do
  // not. An empty file has none and passes.
  if (odd == 0 || odd * 100 < text.size()) return true;
  std::string message =
      "this is not a text file: " + std::to_string(odd) + " of its " + Plural(text.size(), "byte") +
      " are NUL or other control characters, the first at byte " + std::to_string(first) +
      "; the intro reads only garbage from it. Save it as text: UTF-8, or UTF-16 with a byte "
      "order mark";
  // Latin text in UTF-16 has a NUL in nearly every second byte, so a third of the file is enough
  // to suggest it.
  if (nul * 3 >= text.size()) message += " (a UTF-16 file without one looks like this)";
  out.error({}, message);
  return false;
}

void CheckFile(const PageSet& pages, Findings& out) {
  out.setPage(std::nullopt);
  if (pages.file.size() > brv::kPageFileNameMax) {
    out.error({}, "the full path of the page file is " + std::to_string(pages.file.size()) +
                      " characters long; the program takes only the first " +
                      std::to_string(brv::kPageFileNameMax) + " and finds no page file");
  }
  for (const auto& [line, column] : pages.scan.strayBrackets) {
    out.warning({line, column, {}},
                "a line starting with \"[\" without \"]\" is neither a section nor a key and is never read");
  }
  for (const ScannedKey& key : pages.scan.outside) {
    out.warning(PlaceOf(key), "key " + Quoted(key.name) + " lies before the first section and is never read");
  }
  std::map<std::string, int> firstOfName;  // upper-cased name -> line
  for (const ScannedSection& s : pages.scan.sections) {
    // The page is set before the repeat test, so a warning about a second [P3] is filed under page
    // 3 too.
    out.setPage(PageOfSection(s.name));
    const auto [it, first] = firstOfName.emplace(brv::UpperName(s.name), s.line);
    if (!first) {
      out.warning(PlaceOf(s), "section [" + s.name + "] is given again; only the first, on line " +
                                  std::to_string(it->second) + ", is read");
      // A repeated section is never read, so whether its page can be reached, or its name is odd,
      // was settled at the first one.
      continue;
    }
    if (const auto n = PageOfSection(s.name)) {
      if (pages.reachable.count(*n) == 0) {
        out.warning(PlaceOf(s),
                    "page " + std::to_string(*n) + " cannot be reached from page 1 by Next, Back or a link");
      }
    } else if (const auto why = NotAPageSection(s.name)) {
      out.warning(PlaceOf(s), *why);
    }
  }
  // The last section's page would otherwise stick to the finding below and to whatever the caller
  // reports next.
  out.setPage(std::nullopt);
  if (!pages.hasSection(1)) out.warning({}, "there is no section [P1]: the first page is empty");
}

void CheckPageText(const PageSet& pages, std::int32_t n, const ScannedSection& s, Findings& out) {
  PageText(pages, n, s, out).run();
}

}  // namespace brvcli
