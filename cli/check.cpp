#include "check.h"

#include <QFontMetrics>
#include <QString>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <set>

#include "cmdline.h"
#include "dump.h"
#include "gradienttitle.h"
#include "measure.h"
#include "mnemonic.h"
#include "number.h"
#include "pagefilearg.h"
#include "pagegraph.h"
#include "picturefacts.h"
#include "picturereader.h"
#include "profile.h"
#include "realwindow.h"
#include "text.h"

namespace brvcli {

namespace {

namespace fs = std::filesystem;

constexpr int kScreenHeight = 768;  // the smallest screen we lay pages out for

// A text of the page file for a message: decoded, in quotes, long ones cut.
std::string Quoted(std::string_view bytes, std::size_t max = 40) {
  std::u32string cps = brv::ToCodePoints(brv::DecodeText(bytes));
  const bool cut = cps.size() > max;
  if (cut) cps.resize(max);
  return "\"" + brv::ToUtf8(cps) + (cut ? "...\"" : "\"");
}

bool IsNumber(std::string_view text) {
  return !(brv::NumberOrDefault(text, 0) == 0 && brv::NumberOrDefault(text, 1) == 1);
}

std::string Hex(std::uint32_t rgb) {
  char colour[8];
  std::snprintf(colour, sizeof colour, "#%06X", static_cast<unsigned>(rgb & 0xFFFFFFu));
  return colour;
}

std::string Plural(std::size_t n, const char* word) {
  return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

bool IsKnownKey(std::string_view name) {
  return std::any_of(brv::kPageKeys.begin(), brv::kPageKeys.end(),
                     [&](std::string_view key) { return SameName(name, key); });
}

std::size_t EditDistance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t up = row[j];
      const bool same = SameName(a.substr(i - 1, 1), b.substr(j - 1, 1));
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
      diagonal = up;
    }
  }
  return row[b.size()];
}

// Why a key of a page section is never read, as a message.
std::string UnknownKeyMessage(const std::string& name) {
  std::string message = "key " + Quoted(name) + " is never read";
  if (!name.empty() && name[0] == '#') return message + " (a comment starts with \";\")";
  if (name.size() >= 2 && (name[0] == 'L' || name[0] == 'l' || name[0] == 'B' || name[0] == 'b') &&
      name.find_first_not_of("0123456789", 1) == std::string::npos) {
    const std::string digits = name.substr(1);
    const std::size_t start = digits.find_first_not_of('0');
    const std::string plain = start == std::string::npos ? "0" : digits.substr(start);
    if (plain != digits && plain.size() <= 2 && std::stoi(plain) >= 1 &&
        std::stoi(plain) <= brv::kPageItems) {
      return message + " (did you mean \"" + name[0] + plain + "\"?)";
    }
    return message + " (lines and pictures go from 1 to 10)";
  }
  for (const std::string_view k : brv::kPageKeys) {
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
  if (s.find_first_of("0123456789") == std::string_view::npos ||
      s.find_first_not_of("+-0123456789 \t") != std::string_view::npos) {
    return std::nullopt;
  }
  std::string compact;
  for (const char c : s) {
    if (c != ' ' && c != '\t') compact += c;
  }
  if (brv::NumberOrDefault(compact, 0) == 0 && brv::NumberOrDefault(compact, 1) == 1) {
    return "section [" + std::string(name) + "] is never read: no page has that number";
  }
  const std::string page = brv::PageSectionName(brv::NumberOrDefault(compact, 0));
  return "section [" + std::string(name) + "] is never read: page " + page.substr(1) + " reads [" + page +
         "]";
}

bool IsPlainFile(const std::string& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

// Where a text's single "&"s are, and the text as shown with an underlined
// blank written "_".
struct LoneAmpersands {
  bool mistaken = false;     // before a blank, at the end, inside a word, before a sign
  bool atWordStart = false;  // before a letter or digit at the start of a word: may be meant
  std::string shown;
};

LoneAmpersands FindLoneAmpersands(std::string_view utf8) {
  LoneAmpersands out;
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  const auto alnum = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || (c & 0x80) != 0;
  };
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    if (utf8[i] != '&') {
      out.shown += utf8[i];
      continue;
    }
    if (i + 1 < utf8.size() && utf8[i + 1] == '&') {
      out.shown += '&';
      ++i;
      continue;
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

class Checker {
 public:
  Checker(std::string shownName, const PageSet& pages) : name_(std::move(shownName)), pages_(pages) {}

  void run() {
    if (!checkEncoding()) return;  // the keys would be garbage
    if (pages_.file.size() > brv::kPageFileNameMax) {
      add(0, true,
          "the full path of the page file is " + std::to_string(pages_.file.size()) +
              " characters long; the program takes only the first " + std::to_string(brv::kPageFileNameMax) +
              " and finds no page file");
    }
    checkFile();
    for (const auto& [n, index] : pages_.sections) {
      page_ = n;
      checkPage(n, pages_.scan.sections[index]);
    }
    page_.reset();
    if (!pages_.hasSection(1)) add(0, false, "there is no section [P1]: the first page is empty");
    std::stable_sort(diags_.begin(), diags_.end(),
                     [](const Finding& a, const Finding& b) { return a.line < b.line; });
  }

  const std::vector<Finding>& findings() const { return diags_; }

  int report(std::ostream& out) {
    std::size_t errors = 0;
    std::size_t notes = 0;
    for (const Finding& d : diags_) {
      out << FormatFinding(name_, d) << "\n";
      errors += d.severity == Severity::Error;
      notes += d.severity == Severity::Note;
    }
    if (missing_.size() >= 2 && missing_.size() * 2 > pictures_.size()) {
      out << name_ << ": note: " << missing_.size() << " of " << Plural(pictures_.size(), "picture")
          << " are missing; picture paths are read from the current folder (" << brv::CurrentDirectory()
          << "), as the program reads them: run check in the folder the program runs in";
      if (!besideFile_.empty())
        out << " (" << besideFile_.size() << " of them are in the page file's folder)";
      out << "\n";
    }
    out << Plural(errors, "error") << ", " << Plural(diags_.size() - errors - notes, "warning")
        << (notes > 0 ? ", " + Plural(notes, "note") : std::string()) << " in "
        << Plural(pages_.sections.size(), "page") << "\n";
    return errors > 0 ? 1 : 0;
  }

 private:
  void add(int line, bool error, std::string message) {
    diags_.push_back({line, error ? Severity::Error : Severity::Warning, std::move(message), page_});
  }
  void note(int line, std::string message) {
    diags_.push_back({line, Severity::Note, std::move(message), page_});
  }

  // A file that is no text at all gets one error instead of a list of keys
  // made of its bytes.
  bool checkEncoding() {
    const std::string_view text = pages_.profile.text();
    const bool utf8 = brv::IsValidUtf8(text);
    std::size_t odd = 0;
    std::size_t nul = 0;
    std::size_t first = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      const auto c = static_cast<unsigned char>(text[i]);
      // Controls that no text editor writes, and bytes Windows-1252 leaves
      // undefined in a file that is not UTF-8.
      const bool control = (c < 32 && c != '\t' && c != '\n' && c != '\r' && c != '\f') || c == 127;
      const bool undefined = !utf8 && (c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 || c == 0x9D);
      if (!control && !undefined) continue;
      if (odd++ == 0) first = i;
      nul += c == 0;
    }
    if (odd == 0 || odd * 100 < text.size()) return true;
    std::string message =
        "this is not a text file: " + std::to_string(odd) + " of its " + Plural(text.size(), "byte") +
        " are NUL or other control characters, the first at byte " + std::to_string(first) +
        "; the intro reads only garbage from it. Save it as text: UTF-8, or UTF-16 with a byte "
        "order mark";
    if (nul * 3 >= text.size()) message += " (a UTF-16 file without one looks like this)";
    add(0, true, message);
    return false;
  }

  void checkFile() {
    for (const int line : pages_.scan.strayBrackets) {
      add(line, false,
          "a line starting with \"[\" without \"]\" is neither a section nor a key and is never read");
    }
    for (const ScannedKey& key : pages_.scan.outside) {
      add(key.line, false, "key " + Quoted(key.name) + " lies before the first section and is never read");
    }
    std::map<std::string, int> firstOfName;  // upper-cased name -> line
    for (std::size_t i = 0; i < pages_.scan.sections.size(); ++i) {
      const ScannedSection& s = pages_.scan.sections[i];
      page_ = PageOfSection(s.name);
      const auto [it, first] = firstOfName.emplace(brv::UpperName(s.name), s.line);
      if (!first) {
        add(s.line, false,
            "section [" + s.name + "] is given again; only the first, on line " + std::to_string(it->second) +
                ", is read");
        continue;
      }
      if (const auto n = PageOfSection(s.name)) {
        if (pages_.reachable.count(*n) == 0) {
          add(s.line, false,
              "page " + std::to_string(*n) + " cannot be reached from page 1 by Next, Back or a link");
        }
      } else if (const auto why = NotAPageSection(s.name)) {
        add(s.line, false, *why);
      }
    }
    page_.reset();
  }

  static const ScannedKey* firstKey(const ScannedSection& s, std::string_view name) {
    for (const ScannedKey& k : s.keys) {
      if (SameName(k.name, name)) return &k;
    }
    return nullptr;
  }

  // The value the program reads for a key that is there.
  std::string readValue(const ScannedSection& s, const ScannedKey& key) const {
    return brv::TrimControls(pages_.profile.getString(s.range, key.name, ""));
  }

  void checkKeys(const ScannedSection& s) {
    std::map<std::string, int> seen;
    for (const ScannedKey& key : s.keys) {
      if (!IsKnownKey(key.name)) {
        add(key.line, false, UnknownKeyMessage(key.name));
        continue;
      }
      const auto [it, first] = seen.emplace(brv::UpperName(key.name), key.line);
      if (!first) {
        add(key.line, false,
            "key " + Quoted(key.name) + " is given again; only the first, on line " +
                std::to_string(it->second) + ", is read");
        continue;
      }
      const std::string read = pages_.profile.getString(s.range, key.name, "");
      if (key.value.size() > read.size()) {
        add(key.line, false,
            "the value of " + key.name + " is " + std::to_string(key.value.size()) +
                " bytes long; only the first " + std::to_string(read.size()) + " are read and " +
                Quoted(std::string_view(key.value).substr(read.size())) + " is cut");
      }
    }
  }

  void checkTarget(const PageEdge& e, const ScannedSection& s) {
    if (pages_.hasSection(e.to)) return;
    const std::string target = "page " + std::to_string(e.to) + ", which has no section (an empty page)";
    if (e.kind == EdgeKind::Link) {
      const std::string key = brv::LineKey(e.line);
      add(firstKey(s, key)->line, false, key + " links to " + target);
      return;
    }
    const char* name = e.kind == EdgeKind::Next ? "Next" : "Back";
    if (const ScannedKey* key = firstKey(s, name)) {
      add(key->line, false, std::string(name) + " leads to " + target);
    } else {
      add(s.line, false, std::string(name) + " leads by default to " + target);
    }
  }

  void checkNumbers(const ScannedSection& s) {
    for (const char* name : {"Next", "Back"}) {
      const ScannedKey* key = firstKey(s, name);
      if (key == nullptr) continue;
      const std::string value = readValue(s, *key);
      if (IsNumber(value)) continue;
      add(key->line, false,
          std::string(name) + " value " + Quoted(value) + " is not a number: it counts as 0, so " + name +
              " is disabled and \"Don't Show This\" shows" +
              (value.find(';') != std::string::npos
                   ? " (a comment stands on a line of its own, not after a value)"
                   : ""));
    }
    for (int i = 1; i <= brv::kPageItems; ++i) {
      const std::string name = brv::LineKey(i);
      const ScannedKey* key = firstKey(s, name);
      if (key == nullptr) continue;
      const std::string value = readValue(s, *key);
      if (value.size() < 2 || value[0] != '@') continue;
      const std::size_t comma = value.find(',');
      if (comma == std::string::npos) {
        add(key->line, false,
            name + " starts with \"@\" but has no \",\": it is no link and shows " +
                Quoted(brv::ParseLineValue(value).Text));
      } else if (!IsNumber(value.substr(1, comma - 1))) {
        add(key->line, false,
            name + " link " + Quoted(value.substr(1, comma - 1)) +
                " is not a number: it counts as 0 and the line is no link");
      }
    }
  }

  void checkLineLengths(const ScannedSection& s, const brv::PageEntry& page) {
    for (int i = 1; i <= brv::kPageItems; ++i) {
      const std::u32string cps =
          brv::ToCodePoints(brv::DecodeText(page.Lines[static_cast<std::size_t>(i - 1)].Text));
      if (cps.size() <= brv::kLineTextMax) continue;
      const std::string name = brv::LineKey(i);
      add(firstKey(s, name)->line, false,
          name + " is " + std::to_string(cps.size()) + " characters long; only the first " +
              std::to_string(brv::kLineTextMax) + " show and " +
              Quoted(brv::ToUtf8(std::u32string_view(cps).substr(brv::kLineTextMax))) + " is cut");
    }
  }

  // A single "&" is not shown and underlines the character after it.
  void checkAmpersands(const ScannedSection& s, const brv::PageEntry& page) {
    const auto one = [&](const std::string& key, const std::string& bytes) {
      const LoneAmpersands found = FindLoneAmpersands(brv::DecodeText(bytes));
      if (!found.mistaken && !found.atWordStart) return;
      const ScannedKey* k = firstKey(s, key);
      const int line = k ? k->line : s.line;
      if (found.mistaken) {
        add(line, false,
            key + ": a single \"&\" is not shown and underlines the character after it: " +
                Quoted(brv::DecodeText(bytes), 200) + " shows as " + Quoted(found.shown, 200) +
                "; write \"&&\" for one \"&\"");
      } else {
        note(line, key + ": " + Quoted(brv::DecodeText(bytes), 200) + " shows as " +
                       Quoted(found.shown, 200) +
                       " with the letter after \"&\" underlined; write \"&&\" if the \"&\" is meant to show");
      }
    };
    one("Title", page.Title);
    for (int i = 1; i <= brv::kPageItems; ++i) {
      one(brv::LineKey(i), page.Lines[static_cast<std::size_t>(i - 1)].Text);
    }
  }

  void checkPictures(const ScannedSection& s, const brv::PageEntry& page) {
    const std::string folder = fs::path(pages_.file).parent_path().string();
    for (int i = 1; i <= brv::kPageItems; ++i) {
      const std::string& path = page.Pictures[static_cast<std::size_t>(i - 1)].Path;
      if (path.empty()) continue;
      const std::string name = brv::PictureKey(i);
      const int line = firstKey(s, name)->line;
      const std::string onDisk = brv::PicturePathOnDisk(path);
      pictures_.insert(onDisk);
      if (const std::optional<brv::FoundPicture> found = brv::FindPicture(path)) {
        const PictureFacts& facts = factsOf(found->Path);
        checkPictureFile(i, line, path, found->Path, facts);
        if (!facts.error.empty()) continue;
        if (!IsPlainFile(found->Path)) {
          add(line, false,
              "picture " + Quoted(path, 200) + " is not a plain file (a FIFO, a device or a socket) " +
                  "and shows as an empty picture");
        } else if (found->OtherCase) {
          note(line, "picture " + Quoted(path, 200) + " is found as " + Quoted(found->Path, 200) +
                         ", in other letter case");
        }
        continue;
      }
      std::error_code ec;
      if (fs::is_directory(onDisk, ec)) {
        add(line, true, "picture " + Quoted(path, 200) + " is a folder, not a picture file");
        continue;
      }
      if (path.find('\\') != std::string::npos && brv::IsExistingFile(path)) {
        add(line, false,
            "picture " + Quoted(path, 200) + " is read as " + Quoted(onDisk, 200) +
                ", which is missing; the file that exists is named " + Quoted(path, 200) +
                " with a backslash in its name");
        continue;
      }
      missing_.insert(onDisk);
      if (!fs::path(onDisk).is_absolute() && brv::IsExistingFile(folder + "/" + onDisk))
        besideFile_.insert(onDisk);
      add(line, true, "picture file " + Quoted(path, 200) + " is missing");
    }
  }

  const PictureFacts& factsOf(const std::string& onDisk) {
    auto it = pictureFacts_.find(onDisk);
    if (it == pictureFacts_.end()) it = pictureFacts_.emplace(onDisk, ReadPictureFacts(onDisk)).first;
    return it->second;
  }

  void checkPictureFile(int i, int line, const std::string& path, const std::string& onDisk,
                        const PictureFacts& facts) {
    if (!facts.error.empty()) {
      std::string message = facts.error;
      if (!facts.realFormat.empty()) {
        message += ": it is a " + facts.realFormat +
                   " file, and pictures must be BMP. Convert it, for example with \"convert " +
                   brv::DecodeText(onDisk) + " BMP3:" + brv::DecodeText(onDisk) +
                   "\" (ImageMagick) or by saving it as BMP in an image editor";
      }
      const std::string item = std::to_string(i);
      add(line, true,
          message + ". The page stops here: " +
              (i < brv::kPageItems ? "L" + item + ", B" + item + " and every later line and picture"
                                   : "L" + item + " and B" + item) +
              " of the page do not show");
      return;
    }
    if (facts.invisible()) {
      add(line, false,
          "picture " + Quoted(path, 200) + " shows nothing: every pixel has its transparent colour " +
              Hex(facts.keyColour) + " (the colour of its bottom-left pixel), yet it takes " +
              std::to_string(facts.width) + " x " + std::to_string(facts.height) + " pixels of room");
    } else if (facts.transparentByAccident()) {
      const std::int64_t all = std::int64_t{facts.width} * facts.height;
      add(line, false,
          "picture " + Quoted(path, 200) + ": its bottom-left pixel's colour " + Hex(facts.keyColour) +
              " is not the colour around the drawing, yet " +
              std::to_string((all - facts.shownPixels) * 100 / all) +
              "% of the picture has it and does not show: that colour is transparent everywhere");
    }
  }

  void checkWindow(std::int32_t n, const ScannedSection& s) {
    if (pages_.file.size() > brv::kPageFileNameMax) return;  // the program reads no page at all
    const OpenedPage opened = OpenPage(pages_.file, n, &pages_.profile);
    const auto* title = opened.window->findChild<brv::GradientTitle*>(QStringLiteral("Title"));
    if (title != nullptr) {
      const QString text = title->text();
      const QString shown = title->shownText();
      const int line = firstKey(s, "Title") ? firstKey(s, "Title")->line : s.line;
      if (shown != text) {
        add(line, false,
            "the title is wider than the window: " +
                Quoted(text.mid(shown.size()).trimmed().toStdString(), 200) + " does not show");
      } else if (QFontMetrics(title->font()).horizontalAdvance(brv::ShownMnemonicText(shown)) >
                 title->width()) {
        add(line, false,
            "the title's word " + Quoted(shown.toStdString(), 200) +
                " is wider than the window and is cut at both edges");
      }
    }
    const int height = opened.window->form().view().WindowHeight;
    if (opened.error.empty() && height > kScreenHeight) {
      add(s.line, false,
          "the page makes the window " + std::to_string(height) + " pixels high, taller than a " +
              std::to_string(kScreenHeight) + "-pixel screen");
    }
    checkWidths(s, pages_.entries.at(n), opened.window->form().view(), opened.window->ContentWidth());
    if (opened.error.empty() && pages_.reachable.count(n) != 0)
      checkShowsSomething(s, opened.window->form().view());
  }

  // Pictures and unbreakable words that run past the edge, as the window
  // placed them.
  void checkWidths(const ScannedSection& s, const brv::PageEntry& page, const brv::PageView& view,
                   int width) {
    for (int i = 1; i <= brv::kPageItems; ++i) {
      const brv::PictureView& picture = view.Pictures[static_cast<std::size_t>(i - 1)];
      const brv::LineView& line = view.Lines[static_cast<std::size_t>(i - 1)];
      const brv::PicturePlacement placement = page.Pictures[static_cast<std::size_t>(i - 1)].Placement;
      const std::string item = std::to_string(i);
      const int cutLeft = std::max(0, -picture.Left);
      const int cutRight = std::max(0, picture.Left + picture.Width - width);
      if (picture.Visible && (cutLeft > 0 || cutRight > 0)) {
        std::string cut;
        if (cutLeft > 0) cut = std::to_string(cutLeft) + " pixels at the left edge";
        if (cutRight > 0)
          cut += (cut.empty() ? "" : " and ") + std::to_string(cutRight) + " pixels at the right edge";
        add(firstKey(s, brv::PictureKey(i))->line, false,
            "picture " + Quoted(picture.Path, 200) + " is " + std::to_string(picture.Width) +
                " pixels wide and the page " + std::to_string(width) + ": " + cut + " are cut off");
      }
      if (!line.Visible) continue;
      // A line that does not fit is never moved by its alignment: it starts
      // where its room starts.
      const int room = line.Room;
      const int start = line.Left;
      const int end = start + room;
      const bool side = picture.Visible && placement != brv::PicturePlacement::Center;
      const brv::BrokenLine* widest = nullptr;
      for (const brv::BrokenLine& b : line.Lines) {
        if (b.width > room && (widest == nullptr || b.width > widest->width)) widest = &b;
      }
      if (widest == nullptr) continue;
      std::u32string word;
      for (const brv::TextRun& run : widest->runs) word += run.text;
      const bool intoPicture = side && placement == brv::PicturePlacement::Right;
      const int over = start + widest->width - end;
      std::string effect = "it runs " + std::to_string(over) + " pixels " +
                           (intoPicture ? "into picture B" + item : std::string("past the right margin"));
      if (start + widest->width > width) effect += " and is cut at the window's edge";
      add(firstKey(s, brv::LineKey(i))->line, false,
          brv::LineKey(i) + ": the word " + Quoted(brv::ToUtf8(word), 60) + " is " +
              std::to_string(widest->width) + " pixels wide and cannot be broken, but the line has " +
              std::to_string(std::max(room, 0)) + " pixels: " + effect);
    }
  }

  // A page the user reaches that shows no line and no picture.
  void checkShowsSomething(const ScannedSection& s, const brv::PageView& view) {
    for (const brv::LineView& line : view.Lines) {
      if (!line.Visible) continue;
      for (const brv::BrokenLine& b : line.Lines) {
        for (const brv::TextRun& run : b.runs) {
          if (run.text.find_first_not_of(U" \t") != std::u32string::npos) return;
        }
      }
    }
    for (const brv::PictureView& picture : view.Pictures) {
      if (!picture.Visible) continue;
      const PictureFacts& facts = factsOf(picture.FileName);
      if (!facts.error.empty() || facts.shownPixels > 0) return;  // read under another name: it shows
    }
    const bool titled = !view.TitleText.empty();
    add(s.line, false,
        std::string(titled ? "the page shows only its title" : "the page shows nothing at all") +
            ": every line and picture is empty, blank, missing or invisible, and it can be reached "
            "from page 1");
  }

  void checkPage(std::int32_t n, const ScannedSection& s) {
    const brv::PageEntry& page = pages_.entries.at(n);
    checkKeys(s);
    checkNumbers(s);
    checkLineLengths(s, page);
    checkAmpersands(s, page);
    const auto from = [n](const PageEdge& e) { return e.from < n; };
    for (auto e = std::partition_point(pages_.edges.begin(), pages_.edges.end(), from);
         e != pages_.edges.end() && e->from == n; ++e) {
      checkTarget(*e, s);
    }
    checkPictures(s, page);
    checkWindow(n, s);
  }

  std::string name_;
  const PageSet& pages_;
  std::optional<std::int32_t> page_;  // the page being checked
  std::vector<Finding> diags_;
  std::map<std::string, PictureFacts> pictureFacts_;  // by picture path on disk
  std::set<std::string> pictures_;
  std::set<std::string> missing_;
  std::set<std::string> besideFile_;  // missing here, present beside the page file
};

}  // namespace

int RunCheck(const std::vector<std::string>& args, std::ostream& out, std::ostream&) {
  if (args.size() > 1) return kUsageError;
  const PageFileArg file = PageFileNamed(args, 0);
  PageSet pages;
  if (const std::string problem = LoadPageSet(file, pages); !problem.empty()) {
    out << file.shown << ": error: " << problem << "\n"
        << "1 error, 0 warnings in 0 pages\n";
    return 1;
  }
  Checker checker(file.shown, pages);
  checker.run();
  return checker.report(out);
}

std::vector<Finding> CheckPages(const std::string& shownName, const PageSet& pages) {
  Checker checker(shownName, pages);
  checker.run();
  return checker.findings();
}

std::string FormatFinding(const std::string& shownName, const Finding& d) {
  std::string out = shownName + ":";
  if (d.line > 0) out += std::to_string(d.line) + ":";
  switch (d.severity) {
    case Severity::Error:
      return out + " error: " + d.message;
    case Severity::Warning:
      return out + " warning: " + d.message;
    case Severity::Note:
      break;
  }
  return out + " note: " + d.message;
}

}  // namespace brvcli
