/*
 * Writes the page file's texts as a PO template, and writes a copy of the page file with the
 * translations of such a PO file put in. Both commands rest on TextsOf, which finds the byte range
 * of each text in profile.text(). RunTranslate matches PO entries to those texts by context, has
 * Replaced splice the translations in, reads the result back as pages, and splices again without
 * the translations that came back different. The ranges fit only the text they were taken from, so
 * both splices start from the unchanged text.
 */
#include "gettext.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <ostream>

#include "checktext.h"
#include "dump.h"
#include "pagefilearg.h"
#include "pagegraph.h"
#include "profile.h"
#include "profileline.h"
#include "text.h"

namespace brvcli {

namespace {

// One text of the page file a translation may replace: the title or a
// line's text after its prefixes, where the page reads it.
struct PageText {
  std::int32_t page = 0;
  std::string key;
  int line = 0;
  int column = 0;
  // Offsets into profile.text(); end is one past the last byte.
  std::size_t begin = 0;  // its bytes in the file's text
  std::size_t end = 0;
  std::string bytes;  // as the page reads it, undecoded
};

bool IsTextKey(std::string_view name) {
  if (SameName(name, "Title")) return true;
  for (int i = 1; i <= brv::kPageItems; ++i) {
    if (SameName(name, brv::LineKey(i))) return true;
  }
  return false;
}

// Where each line of the file's text starts and ends, by the reader's line
// rule, numbered as check numbers them.
std::vector<brv::Line> LinesOf(std::string_view text) {
  // Element i holds line i + 1, which is why TextsOf subtracts 1 from a key's line number.
  std::vector<brv::Line> lines;
  brv::LineScanner scanner(text, brv::ContentStart(text));
  brv::Line line;
  while (scanner.next(line)) lines.push_back(line);
  return lines;
}

// The texts of every page, in the order of the file.
std::vector<PageText> TextsOf(const PageSet& pages) {
  const std::string_view text = pages.profile.text();
  const std::vector<brv::Line> lines = LinesOf(text);
  std::vector<PageText> out;
  for (std::size_t index = 0; index < pages.scan.sections.size(); ++index) {
    const ScannedSection& s = pages.scan.sections[index];
    const auto n = PageOfSection(s.name);
    if (!n || pages.sections.at(*n) != index) continue;  // a section given again is never read
    const brv::PageEntry& page = pages.entries.at(*n);
    for (const ScannedKey& key : s.keys) {
      // Comparing addresses drops a key given a second time in its section: FirstKey returns the
      // one the reader uses.
      if (!IsTextKey(key.name) || FirstKey(s, key.name) != &key) continue;
      std::string shown;
      if (SameName(key.name, "Title")) {
        shown = page.Title;
      } else {
        for (int i = 1; i <= brv::kPageItems; ++i) {
          // Line keys count from 1, the Lines array from 0.
          if (SameName(key.name, brv::LineKey(i))) shown = page.Lines[static_cast<std::size_t>(i - 1)].Text;
        }
      }
      // An empty text and a blank line ("C,_") have nothing to translate.
      if (shown.empty() || shown == " ") continue;
      const brv::Line& at = lines[static_cast<std::size_t>(key.line - 1)];
      const std::string_view content = text.substr(at.begin, at.end - at.begin);
      // The value has to stay a view into text, since its offset is worked out below from the two
      // data pointers. A copy of the line here would make that subtraction meaningless.
      std::string_view value = brv::DropQuotes(brv::ParseLine(content).value);
      while (!value.empty() && static_cast<unsigned char>(value.back()) <= 32) value.remove_suffix(1);
      // A value cut by the reader's buffer does not end in what it shows.
      if (value.size() < shown.size() || value.substr(value.size() - shown.size()) != shown) continue;
      const auto valueAt = static_cast<std::size_t>(value.data() - text.data());
      // What the page shows is the tail of the value, after its prefixes. For the value "C,Hello"
      // and the text "Hello", begin is valueAt + 7 - 5, the byte of the "H".
      const std::size_t begin = valueAt + value.size() - shown.size();
      // The prefix is counted in characters, as columns are, while begin and end are counted in
      // bytes.
      const int column = key.valueColumn + CharacterCount(text.substr(valueAt, begin - valueAt));
      out.push_back({*n, key.name, key.line, column, begin, begin + shown.size(), shown});
    }
  }
  return out;
}

// The escapes written here are among those PoReader::readString undoes, so an id written by RunPot
// compares equal when RunTranslate reads it. Other bytes, UTF-8 sequences included, pass
// unchanged.
std::string PoQuoted(std::string_view utf8) {
  std::string out = "\"";
  for (const char c : utf8) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += c;
    }
  }
  return out + "\"";
}

// --- reading PO text

class PoReader {
 public:
  // Keeps only a view, so the text must outlive the reader. An instance serves for one read(),
  // which moves the result out.
  explicit PoReader(std::string_view text) : text_(text) {}

  PoFile read() {
    std::size_t pos = 0;
    int number = 0;
    while (pos <= text_.size()) {
      const std::size_t end = std::min(text_.find('\n', pos), text_.size());
      std::string_view line = text_.substr(pos, end - pos);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      ++number;
      readLine(line, number);
      if (end == text_.size()) break;
      pos = end + 1;
    }
    // The last entry may have no blank line after it, so it is closed here.
    finishEntry();
    return std::move(out_);
  }

 private:
  // The keyword read last, which decides where a string on a line of its own is added. None until
  // an entry's first keyword, and again once the entry is finished.
  enum class Field { None, Context, Id, Plural, Text, PluralText };

  void problem(int line, int column, std::string message) {
    out_.problems.push_back({line, column, {}, Severity::Warning, std::move(message), std::nullopt});
  }

  void readLine(std::string_view line, int number) {
    std::size_t lead = 0;
    while (lead < line.size() && (line[lead] == ' ' || line[lead] == '\t')) ++lead;
    const std::string_view rest = line.substr(lead);
    // A blank line ends an entry even when it is incomplete: a msgid parted from its msgstr by one
    // is reported as having no msgstr.
    if (rest.empty()) {
      finishEntry();
      return;
    }
    if (rest[0] == '#') {
      if (rest.substr(0, 2) == "#~") {  // an obsolete entry: never used
        // The entry above is finished before the mark is set; in the other order finishEntry would
        // drop that entry as obsolete.
        finishEntry();
        obsolete_ = true;
        return;
      }
      if (rest.substr(0, 2) == "#,") {
        // Flags stand above the entry they belong to. If the entry before were left open,
        // finishEntry would later give it the fuzzy mark and clear the mark for the entry it was
        // meant for.
        if (seenText_) finishEntry();
        if (rest.find("fuzzy") != std::string_view::npos) fuzzy_ = true;
      }
      // Other comments are skipped and do not end the entry they stand in.
      return;
    }
    obsolete_ = false;
    if (rest[0] == '"') {
      if (field_ == Field::None) {
        problem(number, static_cast<int>(lead) + 1, "a string that belongs to no keyword; it is left out");
        return;
      }
      std::string s;
      // The string is read into its own buffer first, so a broken one adds nothing to the field,
      // not even the part before the error.
      if (readString(rest, number, static_cast<int>(lead) + 1, s)) target() += s;
      return;
    }
    // A quote ends the keyword as well as a blank does, so msgid"x" is read like msgid "x".
    const std::size_t space = rest.find_first_of(" \t\"");
    const std::string_view keyword = rest.substr(0, space);
    std::string_view after = space == std::string_view::npos ? std::string_view() : rest.substr(space);
    const std::size_t quote = after.find('"');
    const int column = static_cast<int>(lead) + 1;
    Field field = Field::None;
    if (keyword == "msgctxt") {
      field = Field::Context;
    } else if (keyword == "msgid") {
      field = Field::Id;
    } else if (keyword == "msgid_plural") {
      field = Field::Plural;
    } else if (keyword == "msgstr") {
      field = Field::Text;
    } else if (keyword.substr(0, 7) == "msgstr[" && keyword.back() == ']') {
      field = Field::PluralText;
    } else {
      problem(number, column, "\"" + std::string(keyword) + "\" is no PO keyword; the line is left out");
      return;
    }
    if (quote == std::string_view::npos) {
      problem(number, column, std::string(keyword) + " has no string; the line is left out");
      return;
    }
    // A new entry starts with its context or its id once a text was read.
    if ((field == Field::Context || field == Field::Id) && (seenText_ || (field == Field::Id && seenId_))) {
      // A second msgid with no msgstr between comes here too, and finishEntry then reports the
      // first as having no msgstr.
      finishEntry();
    }
    // A msgctxt after an entry that got no msgstr also starts anew. When the step above has just
    // finished the entry, both flags are already false and nothing is finished twice.
    if (field == Field::Context && (seenId_ || context_)) finishEntry();
    // The first keyword of an entry sets the line that problems of the whole entry are reported
    // on, so later keywords must not reset it.
    if (!seenId_ && !context_) {
      entry_ = PoEntry{};
      entry_.line = number;
    }
    field_ = field;
    if (field == Field::Context) context_ = true;
    if (field == Field::Id) seenId_ = true;
    if (field == Field::Text || field == Field::PluralText) seenText_ = true;
    if (field == Field::Plural || field == Field::PluralText) entry_.plural = true;
    // target() dereferences the context, so it has to hold a string before the first literal is
    // added. An empty context also stays distinct from none at all, which is what marks the header
    // entry.
    if (field == Field::Context) entry_.context = std::string();
    std::string s;
    // The position given is that of the opening quote: for msgid "a" it is 1 + 5 + 1 = 7. A quote
    // was found, so space is a real position here and not npos.
    if (readString(after.substr(quote), number, column + static_cast<int>(space + quote), s)) target() += s;
  }

  // Returns the string that literals are added to, so a text split over several lines is joined
  // without anything between the parts.
  std::string& target() {
    switch (field_) {
      case Field::Context:
        return *entry_.context;
      case Field::Id:
        return entry_.id;
      case Field::Text:
        return entry_.text;
      default:
        return ignored_;  // plural forms are not read
    }
  }

  // One string literal with its C escapes; false, said, when it is broken.
  bool readString(std::string_view s, int line, int column, std::string& out) {
    // Starts after the opening quote, which the callers guarantee is the first character. On
    // false, out may hold part of the string.
    std::size_t i = 1;
    for (; i < s.size() && s[i] != '"'; ++i) {
      if (s[i] != '\\') {
        out += s[i];
        continue;
      }
      // A backslash as the last character leaves i at the end, so it is reported below as a
      // missing closing quote.
      if (++i == s.size()) break;
      const char c = s[i];
      // The two strings go together position by position: the escape letter at k in the first
      // means the character at k in the second. Add to both or to neither.
      static constexpr std::string_view kPlain = "ntrabfv\\\"'?";
      static constexpr std::string_view kMeant = "\n\t\r\a\b\f\v\\\"'?";
      if (const std::size_t k = kPlain.find(c); k != std::string_view::npos) {
        out += kMeant[k];
      } else if (c >= '0' && c <= '7') {
        // At most three octal digits are taken, so "\101" gives 1 * 64 + 0 * 8 + 1 = 65, an "A".
        int value = 0;
        for (int digits = 0; digits < 3 && i < s.size() && s[i] >= '0' && s[i] <= '7'; ++digits, ++i)
          value = value * 8 + (s[i] - '0');
        // The loop stops one past the last digit, and the outer loop steps on by itself.
        --i;
        out += static_cast<char>(value);
      } else if (c == 'x') {
        int value = 0;
        std::size_t digits = 0;
        while (i + 1 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1]))) {
          const char h = static_cast<char>(std::tolower(static_cast<unsigned char>(s[++i])));
          // Digits sort before the lower-case letters, so one comparison tells them apart: "\x4b"
          // gives 4 * 16 + 11 = 75, a "K".
          value = value * 16 + (h <= '9' ? h - '0' : h - 'a' + 10);
          ++digits;
        }
        if (digits == 0) {
          problem(line, column + static_cast<int>(i),
                  "\"\\x\" without hexadecimal digits; the string is left out");
          return false;
        }
        out += static_cast<char>(value & 0xFF);
      } else {
        problem(line, column + static_cast<int>(i) - 1,
                std::string("unknown escape \"\\") + c + "\"; the string is left out");
        return false;
      }
    }
    if (i >= s.size()) {
      problem(line, column, "the string has no closing quote; it is left out");
      return false;
    }
    // Trailing text is reported, but the string before it still counts, hence the true below.
    if (s.substr(i + 1).find_first_not_of(" \t") != std::string_view::npos) {
      problem(line, column + static_cast<int>(i) + 1, "text after the string; it is left out");
    }
    return true;
  }

  // Files the entry read so far, or reports why it is left out, then clears the state for the
  // next. With nothing read it reports nothing, so callers need not check first. obsolete_ is left
  // alone; readLine clears it at the next line that is no comment.
  void finishEntry() {
    if (seenId_ && !obsolete_) {
      entry_.fuzzy = fuzzy_;
      if (!seenText_) {
        problem(entry_.line, 1, "the entry has no msgstr; it is left out");
      } else if (entry_.id.empty() && !entry_.context) {
        readHeader();
      } else {
        out_.entries.push_back(entry_);
      }
    } else if (context_ && !obsolete_) {
      problem(entry_.line, 1, "msgctxt without msgid; it is left out");
    }
    entry_ = PoEntry{};
    field_ = Field::None;
    seenId_ = seenText_ = context_ = fuzzy_ = false;
  }

  void readHeader() {
    const std::string& h = entry_.text;
    const std::size_t at = h.find("charset=");
    if (at == std::string::npos) return;
    // The 8 is the length of "charset=". When no stop character follows, the count comes out huge
    // and substr takes the rest of the text.
    std::string charset = h.substr(at + 8, h.find_first_of(" ;\n", at) - at - 8);
    std::transform(charset.begin(), charset.end(), charset.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    // ASCII is part of UTF-8, and CHARSET is the placeholder that gettext templates carry until
    // someone fills it in.
    if (charset != "UTF-8" && charset != "ASCII" && charset != "CHARSET") {
      problem(entry_.line, 1,
              "the header says charset=" + charset +
                  "; only UTF-8 is read, so the texts are read as "
                  "UTF-8. Save the translation in UTF-8");
    }
  }

  std::string_view text_;
  PoFile out_;
  PoEntry entry_;
  Field field_ = Field::None;
  bool seenId_ = false, seenText_ = false, context_ = false, fuzzy_ = false, obsolete_ = false;
  std::string ignored_;
};

// --- writing the translated file

// The bytes Windows-1252 gives each character it has above 127, found by
// the reader's own decoding, so that the two agree.
const std::map<char32_t, char>& Windows1252() {
  // Built once, at the first call. A single byte from 0x80 up is never valid UTF-8, so decoding it
  // alone shows what the reader makes of it as Windows-1252. Bytes that decode to U+FFFD get no
  // entry.
  static const std::map<char32_t, char> table = [] {
    std::map<char32_t, char> t;
    for (int b = 0x80; b <= 0xFF; ++b) {
      const std::u32string cp = brv::ToCodePoints(brv::DecodeText(std::string(1, static_cast<char>(b))));
      if (cp.size() == 1 && cp[0] != U'\uFFFD') t.emplace(cp[0], static_cast<char>(b));
    }
    return t;
  }();
  return table;
}

std::optional<std::string> ToWindows1252(std::string_view utf8) {
  std::string out;
  for (const char32_t c : brv::ToCodePoints(utf8)) {
    if (c < 0x80) {
      out += static_cast<char>(c);
      continue;
    }
    const auto it = Windows1252().find(c);
    // One character without a byte fails the whole text; nothing is replaced by a question mark or
    // dropped.
    if (it == Windows1252().end()) return std::nullopt;
    out += it->second;
  }
  return out;
}

// A range of the file's text and the bytes that go in its place.
struct Placed {
  std::size_t begin = 0, end = 0;
  std::string bytes;
};

// The file's text with each text replaced by its translation (UTF-8): in
// the file's own encoding where it has every character, else the whole
// file in UTF-8 (`toUtf8`), each line decoded as the reader decodes it.
std::string Replaced(std::string_view text,
                     const std::vector<std::pair<const PageText*, std::string>>& wanted, bool& toUtf8) {
  // A file of plain ASCII counts as UTF-8 here, so accented translations go into it as UTF-8 and
  // toUtf8 stays false.
  const bool utf8 = brv::IsValidUtf8(text);
  std::vector<Placed> placed;
  toUtf8 = false;
  for (const auto& [t, translated] : wanted) {
    std::optional<std::string> bytes =
        utf8 ? std::optional<std::string>(translated) : ToWindows1252(translated);
    // One translation that does not fit decides for the whole file, so the loop stops and the list
    // is made again below with the UTF-8 of every translation.
    if (!bytes) {
      toUtf8 = true;
      break;
    }
    placed.push_back({t->begin, t->end, *bytes});
  }
  if (toUtf8) {
    placed.clear();
    for (const auto& [t, translated] : wanted) placed.push_back({t->begin, t->end, translated});
  }
  // The translations come in the order of the PO file, but copy only moves forward through the
  // text.
  std::sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) { return a.begin < b.begin; });
  const std::vector<brv::Line> lines = LinesOf(text);
  std::string result;
  std::size_t from = 0;
  std::size_t line = 0;
  // Appends the text from the current position up to `to` and moves the position there. It shares
  // from and line with the loop below, so calls must come with rising positions.
  const auto copy = [&](std::size_t to) {
    if (!toUtf8) {
      result.append(text.substr(from, to - from));
      from = to;
      return;
    }
    while (from < to) {
      while (line < lines.size() && lines[line].next <= from) ++line;
      // No piece crosses the start of the next line, so the bytes of one line have no say in how
      // another is decoded. Behind the last line the rest is taken in one piece.
      const std::size_t stop = line < lines.size() ? std::min(to, lines[line].next) : to;
      result += brv::DecodeText(text.substr(from, stop - from));
      from = stop;
    }
  };
  for (const Placed& p : placed) {
    copy(p.begin);
    result += p.bytes;
    // Steps over the original text, which the translation has just replaced.
    from = p.end;
  }
  copy(text.size());
  return result;
}

// What the page reads for a text's key from `file`, decoded; a text whose
// link or alignment changed is never what was meant.
std::string ReadBack(const brv::ProfileFile& file, const brv::PageEntry& before, const PageText& t) {
  // Reads the whole page again from the new file, so prefixes, quotes and blanks are treated just
  // as when the program reads it.
  const brv::PageEntry page = brv::ReadPage(file, t.page);
  if (SameName(t.key, "Title")) return brv::DecodeText(page.Title);
  for (int i = 1; i <= brv::kPageItems; ++i) {
    if (!SameName(t.key, brv::LineKey(i))) continue;
    const brv::LineEntry& now = page.Lines[static_cast<std::size_t>(i - 1)];
    const brv::LineEntry& was = before.Lines[static_cast<std::size_t>(i - 1)];
    std::string shown = brv::DecodeText(now.Text);
    // The added NUL makes the result differ from the translation even if the text itself matches.
    // RunTranslate cuts it off again for its message.
    if (now.Link != was.Link || now.Alignment != was.Alignment) shown += '\0';
    return shown;
  }
  return {};
}

}  // namespace

PoFile ParsePo(std::string_view text) { return PoReader(text).read(); }

// The link between the two commands: RunPot writes this as msgctxt and RunTranslate looks entries
// up by it, exactly and with case. Another format would leave the entries of existing PO files
// without a match.
std::string TextContext(std::int32_t page, std::string_view key) {
  return brv::PageSectionName(page) + " " + std::string(key);
}

int RunPot(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.size() > 1) return kUsageError;
  const PageFileArg file = PageFileNamed(args, 0);
  PageSet pages;
  if (!LoadPagesOrSay(file, pages, err)) return 1;
  // The header entry. Its empty msgid has no msgctxt, which is how finishEntry knows it from the
  // texts.
  out << "# The texts of the intro pages in " << file.shown << ", for translation.\n"
      << "# The context names the page and the key. \"&\" underlines the character\n"
      << "# after it and \"&&\" shows one \"&\": keep them where the letter is meant.\n"
      << "#, fuzzy\n"
      << "msgid \"\"\n"
      << "msgstr \"\"\n"
      << PoQuoted("Project-Id-Version: " + file.shown + "\n") << "\n"
      << "\"PO-Revision-Date: YEAR-MO-DA HO:MI+ZONE\\n\"\n"
      << "\"Last-Translator: FULL NAME <EMAIL@ADDRESS>\\n\"\n"
      << "\"Language-Team: LANGUAGE <LL@li.org>\\n\"\n"
      << "\"Language: \\n\"\n"
      << "\"MIME-Version: 1.0\\n\"\n"
      << "\"Content-Type: text/plain; charset=UTF-8\\n\"\n"
      << "\"Content-Transfer-Encoding: 8bit\\n\"\n";
  // Two pages may show the same text; the context keeps their entries apart, so each can be
  // translated in its own way.
  for (const PageText& t : TextsOf(pages)) {
    out << "\n#: " << file.shown << ":" << t.line << "\n"
        << "msgctxt " << PoQuoted(TextContext(t.page, t.key)) << "\n"
        << "msgid " << PoQuoted(brv::DecodeText(t.bytes)) << "\n"
        << "msgstr \"\"\n";
  }
  return 0;
}

// Returns 2 for wrong usage and 1 when a file cannot be read or written. Entries that are left out
// only give warnings, and the result is still 0.
int RunTranslate(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.size() < 2 || args.size() > 3) return kUsageError;
  const std::string& poName = args[0];
  const std::string& outName = args[1];
  const PageFileArg file = PageFileNamed(args, 2);
  std::string poText;
  struct stat info {};
  int error = 0;
  if (!brv::ReadWholeFile(poName, poText, &info, error)) {
    err << "brvintro-pages: " << poName << ": "
        << (error == EISDIR ? "this is a folder, not a translation" : std::strerror(error)) << "\n";
    return 1;
  }
  PageSet pages;
  if (!LoadPagesOrSay(file, pages, err)) return 1;
  std::string raw;  // the file's own bytes: its encoding is kept
  if (!brv::ReadWholeFile(file.full, raw, &info, error)) {
    err << "brvintro-pages: " << file.shown << ": the page file cannot be read\n";
    return 1;
  }

  Findings found;
  PoFile translation = ParsePo(poText);
  // The key stays empty for problems of the PO file. The sort and the printing at the end tell the
  // two files apart by that.
  for (Finding& f : translation.problems) found.warning({f.line, f.column, {}}, f.message);
  std::map<std::string, const PageText*> byContext;
  // byContext and wanted hold pointers into this vector, so it must not change or go away before
  // the output is written.
  const std::vector<PageText> texts = TextsOf(pages);
  for (const PageText& t : texts) byContext.emplace(TextContext(t.page, t.key), &t);

  // The ranges in texts refer to this text and not to raw, which serves below only for its byte
  // order mark.
  const std::string_view text = pages.profile.text();
  std::vector<std::pair<const PageText*, std::string>> wanted;  // the text, its translation in UTF-8
  std::map<std::string, int> used;                              // context -> line of the PO entry
  const auto poWarning = [&](const PoEntry& e, std::string message) {
    found.warning({e.line, 1, {}}, std::move(message));
  };
  for (const PoEntry& e : translation.entries) {
    if (e.plural) {
      poWarning(e, "a plural entry: page texts have no plural forms, so it is left out");
      continue;
    }
    if (!e.context) {
      poWarning(e, "the entry " + Quoted(e.id) +
                       " has no msgctxt; every text of the page file has one "
                       "(\"P3 L2\": page and key), so it is left out");
      continue;
    }
    const auto it = byContext.find(*e.context);
    if (it == byContext.end()) {
      poWarning(e, "no text of the page file has the context \"" + *e.context + "\"; the entry is left out");
      continue;
    }
    const PageText& t = *it->second;
    // The context is taken before the entry passes the checks below, so an entry left out as
    // outdated still claims it, and a later one for the same text is reported as a repeat.
    if (const auto [at, first] = used.emplace(*e.context, e.line); !first) {
      poWarning(e, "the context \"" + *e.context + "\" was given on line " + std::to_string(at->second) +
                       " already; this entry is left out");
      continue;
    }
    const std::string shown = brv::DecodeText(t.bytes);
    // The id must be the text the page has now. If the page file was edited after the template was
    // made, the old translation may no longer fit, so it is not used.
    if (e.id != shown) {
      poWarning(e, "the entry for \"" + *e.context + "\" translates " + Quoted(e.id, 60) +
                       ", but that text is " + Quoted(t.bytes, 60) +
                       " now; it keeps its own text until the translation is brought up "
                       "to date");
      continue;
    }
    if (e.fuzzy || e.text.empty()) continue;  // not translated yet: the text stays
    // Octal and hexadecimal escapes can produce any byte, so the text has to be tested after they
    // are resolved.
    if (!brv::IsValidUtf8(e.text)) {
      poWarning(e, "the translation of \"" + *e.context + "\" is not UTF-8; the text keeps its own");
      continue;
    }
    // A line end would split the key's line in the page file, and the rest would be read as a line
    // of its own.
    if (e.text.find_first_of("\r\n") != std::string::npos) {
      poWarning(e, "the translation of \"" + *e.context +
                       "\" has a line end, and a page text is one line; the "
                       "text keeps its own");
      continue;
    }
    wanted.emplace_back(&t, e.text);
  }

  // Every translated text must read back as meant: one that starts with
  // "C," or "@2," would be a prefix, one with blanks at its ends loses them.
  // Those keep their own text, and the file is made again without them.
  bool toUtf8 = false;
  std::string result = Replaced(text, wanted, toUtf8);
  std::vector<std::pair<const PageText*, std::string>> readBack;
  const brv::ProfileFile written = brv::ProfileFile::FromBytes(result);
  for (const auto& entry : wanted) {
    const auto& [t, meant] = entry;
    const std::string shown = ReadBack(written, pages.entries.at(t->page), *t);
    if (shown == meant) {
      readBack.push_back(entry);
      continue;
    }
    // This place has a key, so the warning is printed under the page file's name.
    found.warning(
        {t->line, t->column, t->key},
        "the translation of \"" + TextContext(t->page, t->key) + "\", " + Quoted(meant, 60) +
            ", is not read back as written (a prefix such as \"C,\" or \"@2,\" at its start, blanks "
            "at its ends, or a text too long for the reader): the page would read " +
            Quoted(shown.substr(0, shown.find('\0')), 60) + ", so the text keeps its own");
  }
  // Replaced sets toUtf8 anew. If the only translation with characters outside Windows-1252 was
  // dropped, the file goes back to its own encoding and the note at the end is not printed.
  if (readBack.size() != wanted.size()) result = Replaced(text, readBack, toUtf8);
  const std::size_t translated = readBack.size();

  std::ofstream f(outName, std::ios::binary | std::ios::trunc);
  if (const auto order = brv::Utf16ByteOrder(raw)) {
    // A file saved as UTF-16 is written back so, in its byte order.
    f << raw.substr(0, brv::kUtf16BomSize) << brv::ToUtf16(result, *order);
  } else {
    f << result;
  }
  // Output is buffered, so a full disk may show only when the file is closed. The test after it
  // also catches a file that could not be opened.
  f.close();
  if (!f) {
    err << "brvintro-pages: cannot write " << outName << "\n";
    return 1;
  }
  std::vector<Finding> all = found.take();
  // The translation's own problems first, then the page file's, each by line.
  std::stable_sort(all.begin(), all.end(), [](const Finding& a, const Finding& b) {
    // False sorts before true, so findings without a key, those of the PO file, come first. The
    // stable sort keeps findings of one line in the order they were found.
    return std::pair(!a.key.empty(), a.line) < std::pair(!b.key.empty(), b.line);
  });
  for (const Finding& finding : all) {
    const bool ofPage = !finding.key.empty();
    out << FormatFinding(ofPage ? file.shown : poName, finding) << "\n";
  }
  if (toUtf8) {
    out << outName
        << ": note: the translation has characters that Windows-1252, the page file's encoding, "
           "lacks, so "
        << outName << " is written in UTF-8\n";
  }
  // Counts the translations that read back as meant, out of all texts found; the others are in the
  // output file with their original wording.
  out << translated << " of " << Plural(texts.size(), "text") << " translated, written to " << outName
      << "\n";
  return 0;
}

}  // namespace brvcli
