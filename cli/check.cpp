#include "check.h"

#include <QFontMetrics>
#include <QString>
#include <algorithm>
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
#include "picturereader.h"
#include "profile.h"
#include "realwindow.h"
#include "text.h"

namespace brvcli {

namespace {

namespace fs = std::filesystem;

constexpr int kScreenHeight = 768;  // the smallest screen we lay pages out for

struct Diagnostic {
  int line = 0;  // 0: the file as a whole
  bool error = false;
  std::string message;
  bool note = false;  // nothing wrong, but worth knowing
};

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

std::string Plural(std::size_t n, const char* word) {
  return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

bool IsKnownKey(std::string_view name) {
  if (SameName(name, "Title") || SameName(name, "Next") || SameName(name, "Back")) return true;
  for (int i = 1; i <= brv::kPageItems; ++i) {
    if (SameName(name, "L" + std::to_string(i)) || SameName(name, "B" + std::to_string(i))) return true;
  }
  return false;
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
    if (plain != digits && plain.size() <= 2 && std::stoi(plain) >= 1 && std::stoi(plain) <= brv::kPageItems) {
      return message + " (did you mean \"" + name[0] + plain + "\"?)";
    }
    return message + " (lines and pictures go from 1 to 10)";
  }
  std::vector<std::string> known = {"Title", "Next", "Back"};
  for (int i = 1; i <= brv::kPageItems; ++i) {
    known.push_back("L" + std::to_string(i));
    known.push_back("B" + std::to_string(i));
  }
  for (const std::string& k : known) {
    if (k.size() > 2 && EditDistance(name, k) <= 2) return message + " (did you mean \"" + k + "\"?)";
  }
  return message;
}

// A name that looks like a page's section but is not the one the program builds.
std::optional<std::string> NotAPageSection(std::string_view name) {
  std::string_view s = name;
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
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
  return "section [" + std::string(name) + "] is never read: page " + page.substr(1) + " reads [" + page + "]";
}

bool IsPlainFile(const std::string& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

class Checker {
 public:
  Checker(std::string shownName, const PageSet& pages) : name_(std::move(shownName)), pages_(pages) {}

  void run() {
    if (pages_.file.size() > brv::kPageFileNameMax) {
      add(0, true, "the full path of the page file is " + std::to_string(pages_.file.size()) +
                       " characters long; the program takes only the first " +
                       std::to_string(brv::kPageFileNameMax) + " and finds no page file");
    }
    checkFile();
    for (const auto& [n, index] : pages_.sections) checkPage(n, pages_.scan.sections[index]);
    if (!pages_.hasSection(1)) add(0, false, "there is no section [P1]: the first page is empty");
  }

  int report(std::ostream& out) {
    std::stable_sort(diags_.begin(), diags_.end(), [](const Diagnostic& a, const Diagnostic& b) { return a.line < b.line; });
    std::size_t errors = 0, notes = 0;
    for (const Diagnostic& d : diags_) {
      out << name_ << ":";
      if (d.line > 0) out << d.line << ":";
      out << (d.error ? " error: " : d.note ? " note: " : " warning: ") << d.message << "\n";
      if (d.error) ++errors;
      if (d.note) ++notes;
    }
    if (missing_.size() >= 2 && missing_.size() * 2 > pictures_.size()) {
      out << name_ << ": note: " << missing_.size() << " of " << Plural(pictures_.size(), "picture")
          << " are missing; picture paths are read from the current folder (" << brv::CurrentDirectory()
          << "), as the program reads them: run check in the folder the program runs in";
      if (!besideFile_.empty()) out << " (" << besideFile_.size() << " of them are in the page file's folder)";
      out << "\n";
    }
    out << Plural(errors, "error") << ", " << Plural(diags_.size() - errors - notes, "warning") << " in "
        << Plural(pages_.sections.size(), "page") << "\n";
    return errors > 0 ? 1 : 0;
  }

 private:
  void add(int line, bool error, std::string message) { diags_.push_back({line, error, std::move(message)}); }

  void checkFile() {
    for (const int line : pages_.scan.strayBrackets) {
      add(line, false, "a line starting with \"[\" without \"]\" is neither a section nor a key and is never read");
    }
    for (const ScannedKey& key : pages_.scan.outside) {
      add(key.line, false, "key " + Quoted(key.name) + " lies before the first section and is never read");
    }
    std::map<std::string, int> firstOfName;  // upper-cased name -> line
    for (std::size_t i = 0; i < pages_.scan.sections.size(); ++i) {
      const ScannedSection& s = pages_.scan.sections[i];
      const auto [it, first] = firstOfName.emplace(brv::UpperName(s.name), s.line);
      if (!first) {
        add(s.line, false, "section [" + s.name + "] is given again; only the first, on line " +
                               std::to_string(it->second) + ", is read");
        continue;
      }
      if (const auto n = PageOfSection(s.name)) {
        if (pages_.reachable.count(*n) == 0) {
          add(s.line, false, "page " + std::to_string(*n) + " cannot be reached from page 1 by Next, Back or a link");
        }
      } else if (const auto why = NotAPageSection(s.name)) {
        add(s.line, false, *why);
      }
    }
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
        add(key.line, false, "key " + Quoted(key.name) + " is given again; only the first, on line " +
                                 std::to_string(it->second) + ", is read");
        continue;
      }
      const std::string read = pages_.profile.getString(s.range, key.name, "");
      if (key.value.size() > read.size()) {
        add(key.line, false, "the value of " + key.name + " is " + std::to_string(key.value.size()) +
                                 " bytes long; only the first " + std::to_string(read.size()) + " are read and " +
                                 Quoted(std::string_view(key.value).substr(read.size())) + " is cut");
      }
    }
  }

  void checkTarget(const PageEdge& e, const ScannedSection& s) {
    if (pages_.hasSection(e.to)) return;
    const std::string target = "page " + std::to_string(e.to) + ", which has no section (an empty page)";
    if (e.kind == EdgeKind::Link) {
      const std::string key = "L" + std::to_string(e.line);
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
      add(key->line, false, std::string(name) + " value " + Quoted(value) + " is not a number: it counts as 0, so " +
                                name + " is disabled and \"Don't Show This\" shows");
    }
    for (int i = 1; i <= brv::kPageItems; ++i) {
      std::string name = "L";
      name += std::to_string(i);  // not "L" + ...: GCC 12 -O3 warns falsely about overlap
      const ScannedKey* key = firstKey(s, name);
      if (key == nullptr) continue;
      const std::string value = readValue(s, *key);
      if (value.size() < 2 || value[0] != '@') continue;
      const std::size_t comma = value.find(',');
      if (comma == std::string::npos) {
        add(key->line, false, name + " starts with \"@\" but has no \",\": it is no link and shows " +
                                  Quoted(brv::ParseLineValue(value).Text));
      } else if (!IsNumber(value.substr(1, comma - 1))) {
        add(key->line, false, name + " link " + Quoted(value.substr(1, comma - 1)) +
                                  " is not a number: it counts as 0 and the line is no link");
      }
    }
  }

  void checkLineLengths(const ScannedSection& s, const brv::PageEntry& page) {
    for (int i = 1; i <= brv::kPageItems; ++i) {
      const std::u32string cps = brv::ToCodePoints(brv::DecodeText(page.Lines[static_cast<std::size_t>(i - 1)].Text));
      if (cps.size() <= brv::kLineTextMax) continue;
      const std::string name = "L" + std::to_string(i);
      add(firstKey(s, name)->line, false,
          name + " is " + std::to_string(cps.size()) + " characters long; only the first " +
              std::to_string(brv::kLineTextMax) + " show and " +
              Quoted(brv::ToUtf8(std::u32string_view(cps).substr(brv::kLineTextMax))) + " is cut");
    }
  }

  void checkPictures(const ScannedSection& s, const brv::PageEntry& page) {
    const std::string folder = fs::path(pages_.file).parent_path().string();
    for (int i = 1; i <= brv::kPageItems; ++i) {
      const std::string& path = page.Pictures[static_cast<std::size_t>(i - 1)].Path;
      if (path.empty()) continue;
      const std::string name = "B" + std::to_string(i);
      const int line = firstKey(s, name)->line;
      const std::string onDisk = brv::PicturePathOnDisk(path);
      pictures_.insert(onDisk);
      if (const std::optional<brv::FoundPicture> found = brv::FindPicture(path)) {
        const auto [it, fresh] = readErrors_.emplace(found->Path, std::string());
        if (fresh) {
          try {
            brv::ReadBitmap(found->Path);
          } catch (const brv::PictureError& e) {
            it->second = e.what();
          }
        }
        if (!it->second.empty()) {
          add(line, true, it->second);
        } else if (!IsPlainFile(found->Path)) {
          add(line, false, "picture " + Quoted(path, 200) + " is not a plain file (a FIFO, a device or a socket) " +
                               "and shows as an empty picture");
        } else if (found->OtherCase) {
          diags_.push_back({line, false,
                            "picture " + Quoted(path, 200) + " is found as " + Quoted(found->Path, 200) +
                                ", in other letter case",
                            true});
        }
        continue;
      }
      std::error_code ec;
      if (fs::is_directory(onDisk, ec)) {
        add(line, true, "picture " + Quoted(path, 200) + " is a folder, not a picture file");
        continue;
      }
      if (path.find('\\') != std::string::npos && brv::IsExistingFile(path)) {
        add(line, false, "picture " + Quoted(path, 200) + " is read as " + Quoted(onDisk, 200) +
                             ", which is missing; the file that exists is named " + Quoted(path, 200) +
                             " with a backslash in its name");
        continue;
      }
      missing_.insert(onDisk);
      if (!fs::path(onDisk).is_absolute() && brv::IsExistingFile(folder + "/" + onDisk)) besideFile_.insert(onDisk);
      add(line, true, "picture file " + Quoted(path, 200) + " is missing");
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
        add(line, false, "the title is wider than the window: " +
                             Quoted(text.mid(shown.size()).trimmed().toStdString(), 200) + " does not show");
      } else if (QFontMetrics(title->font()).horizontalAdvance(brv::ShownMnemonicText(shown)) > title->width()) {
        add(line, false, "the title's word " + Quoted(shown.toStdString(), 200) +
                             " is wider than the window and is cut at both edges");
      }
    }
    const int height = opened.window->form().view().WindowHeight;
    if (opened.error.empty() && height > kScreenHeight) {
      add(s.line, false, "the page makes the window " + std::to_string(height) + " pixels high, taller than a " +
                             std::to_string(kScreenHeight) + "-pixel screen");
    }
  }

  void checkPage(std::int32_t n, const ScannedSection& s) {
    const brv::PageEntry& page = pages_.entries.at(n);
    checkKeys(s);
    checkNumbers(s);
    checkLineLengths(s, page);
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
  std::vector<Diagnostic> diags_;
  std::map<std::string, std::string> readErrors_;  // picture on disk -> reading error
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

}  // namespace brvcli
