// brvintro-pages: tools for page authors. One verb per command.
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <exception>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "dump.h"
#include "gettext.h"
#include "map.h"
#ifdef BRV_CLI_WITH_WINDOW
#include "check.h"
#include "render.h"
#include "watch.h"
#endif

namespace {

using RunFunction = int (*)(const std::vector<std::string>&, std::ostream&, std::ostream&);

// What CheckOptions needs to know of one option. A takesValue option may be written "--name=value"
// or be followed by its value as the next word; a plain flag given with "=" is refused.
struct Option {
  std::string_view name;
  bool takesValue = false;
};

// One row of the command table, used for the command list, for the help texts and for running the
// verb. An option has to be listed in `options` as well as described in `details`, because
// CheckOptions turns away whatever is not listed before the verb sees it.
struct Verb {
  std::string_view name;
  const char* synopsis;  // the words after the verb
  const char* summary;   // one line in the list of commands
  // Printed as it stands, so each of its lines, the last included, carries its own line end.
  const char* details;   // the rest of `VERB --help`
  std::vector<Option> options;
  RunFunction run;  // null: this build lacks the intro window the verb needs
};

#ifdef BRV_CLI_WITH_WINDOW
// Both builds define the same four names, so the table below is written once and the verbs stay
// listed with their help in either build. Only running one differs: Run refuses a verb whose
// function is null.
constexpr RunFunction kCheck = brvcli::RunCheck;
constexpr RunFunction kRender = brvcli::RunRender;
constexpr RunFunction kRenderAll = brvcli::RunRenderAll;
constexpr RunFunction kWatch = brvcli::RunWatch;
#else
constexpr RunFunction kCheck = nullptr;
constexpr RunFunction kRender = nullptr;
constexpr RunFunction kRenderAll = nullptr;
constexpr RunFunction kWatch = nullptr;
#endif

const std::vector<Verb>& Verbs() {
  // Built on the first call and never changed afterwards, so the pointers that FindVerb and
  // FindOption hand out stay valid until the program ends.
  static const std::vector<Verb> verbs = {
      {"dump",
       "PAGE [PAGEFILE] [--view [--metrics fixed:CW,LH [--default-height N]]]",
       "print page PAGE as the intro reads it, as JSON",
       "PAGE is read as the intro reads its start page: a word that is no number is\n"
       "page 1 (said on standard error), and a page without a section is an empty page.\n"
       "  --view              add the page as laid out in the intro window, with its\n"
       "                      real fonts\n"
       "  --metrics fixed:CW,LH\n"
       "                      lay it out with a model font of CW x LH pixels instead\n"
       "  --default-height N  the model window's normal height (default 540)\n",
       {{"--view"}, {"--metrics", true}, {"--default-height", true}},
       brvcli::RunDump},
      {"check",
       "[PAGEFILE] [--strict] [--json]",
       "report every problem of the page file",
       "Each problem as FILE:LINE:COLUMN: error|warning|note: message, then a\n"
       "summary. Exit 1 when there is an error, else 0. Picture paths are read from\n"
       "the current folder, as the intro reads them: run check in the folder the\n"
       "intro runs in, or give that folder with -C DIR.\n"
       "  --strict  a warning fails the check too (exit 1), for CI\n"
       "  --json    print one JSON document instead: the counts and every finding\n"
       "            with its file, line, column, severity, key, page and message\n",
       {{"--strict"}, {"--json"}},
       kCheck},
      {"render",
       "PAGE OUT [PAGEFILE] [--ticked]",
       "save a picture of the intro window on page PAGE",
       "OUT's extension names the format: .png, .jpg, .bmp or another that the image\n"
       "writer knows. PAGE is read as for dump.\n"
       "  --ticked  show \"Don't Show This\" ticked (default: not ticked)\n",
       {{"--ticked"}},
       kRender},
      {"render-all",
       "OUTDIR [PAGEFILE] [--ticked]",
       "save page-N.png for every page and an index.html linking them",
       "Every page with a section, every page reachable from page 1 and every page\n"
       "they lead to, each with check's findings beside it. Pictures of pages no\n"
       "longer in the tour, left from an earlier run, are removed.\n"
       "  --ticked  show \"Don't Show This\" ticked (default: not ticked)\n",
       {{"--ticked"}},
       kRenderAll},
      {"watch",
       "[PAGE [PAGEFILE]] [-o FILE] [--ticked]",
       "check again, and render page PAGE again, at every save",
       "Prints check's findings, and with -o writes a picture of page PAGE (1 unless\n"
       "given) to FILE, each time the page file or a picture it names changes, within\n"
       "a second of the save; until Ctrl-C, which ends it with exit status 0.\n"
       "  -o FILE   the picture to keep up to date; its extension names the format\n"
       "  --ticked  show \"Don't Show This\" ticked (default: not ticked)\n",
       {{"-o", true}, {"--ticked"}},
       kWatch},
      {"pot",
       "[PAGEFILE]",
       "print a gettext template of the page file's texts",
       "One entry for each title and each text of a line, with its page and key as\n"
       "context (msgctxt \"P3 L2\") and its FILE:LINE as reference; link targets,\n"
       "prefixes, pictures, Next and Back are not texts. Start a translation with\n"
       "msginit, keep it up to date with msgmerge, and make the page file with\n"
       "translate.\n",
       {},
       brvcli::RunPot},
      {"translate",
       "PO OUT [PAGEFILE]",
       "write the page file with the translated texts of PO to OUT",
       "Every other byte stays as it was: prefixes, pictures, keys, line ends and the\n"
       "encoding, or UTF-8 when a translation needs characters that the file's\n"
       "Windows-1252 lacks. Untranslated and fuzzy entries keep the original text.\n"
       "Entries that do not fit the page file (an unknown context, a text that has\n"
       "changed, a plural entry) are warned of as FILE:LINE:COLUMN: warning: ...\n",
       {},
       brvcli::RunTranslate},
      {"map",
       "[PAGEFILE]",
       "print the pages and their links as a Graphviz graph",
       "Next is drawn solid, Back dashed, a link line dotted; a page without a\n"
       "section is red and dashed. Draw it with: brvintro-pages map | dot -Tsvg\n",
       {},
       brvcli::RunMap},
  };
  return verbs;
}

// Matches the whole name only: "rend" finds nothing, and "render" is not confused with
// "render-all".
const Verb* FindVerb(std::string_view name) {
  for (const Verb& v : Verbs()) {
    if (v.name == name) return &v;
  }
  return nullptr;
}

// The caller chooses the stream: standard output when help was asked for, standard error when the
// command is missing.
void PrintUsage(std::ostream& out) {
  out << "usage: brvintro-pages [-C DIR] COMMAND [ARGS]\n"
         "       brvintro-pages COMMAND --help\n"
         "       brvintro-pages --help | --version\n"
         "Tools for authors of the intro's page files. PAGEFILE is BRVIntro.ini in the\n"
         "current folder unless given; picture paths are read from the current folder,\n"
         "as the intro reads them.\n"
         "  -C DIR  run as if started in DIR\n"
         "commands:\n";
  for (const Verb& v : Verbs()) {
    out << "  " << v.name << " " << v.synopsis << "\n      " << v.summary
        << (v.run ? "" : " (not in this build: it has no intro window)") << "\n";
  }
}

void PrintVerbHelp(const Verb& v, std::ostream& out) {
  // The summary is stored in lower case without a full stop, as the command list shows it; here it
  // becomes a sentence. It must not be empty, since its first character is read apart from the
  // rest. The cast to unsigned char is needed because toupper is undefined for negative values
  // other than EOF.
  out << "usage: brvintro-pages " << v.name << " " << v.synopsis << "\n"
      << static_cast<char>(std::toupper(static_cast<unsigned char>(v.summary[0]))) << (v.summary + 1) << ".\n"
      << v.details;
}

void TryHelp(std::ostream& err, std::string_view verb = {}) {
  // Without a verb the hint names the general help, with one the verb's own; the extra blank is
  // written only in the second case.
  err << "Try 'brvintro-pages " << verb << (verb.empty() ? "" : " ") << "--help' for more information.\n";
}

// An option is a word starting with "-": not "-" alone, and not a negative
// page number.
bool IsOptionWord(std::string_view w) {
  // "-o" and "--view" are options; "-" and "-3" are operands, so a negative page number can be
  // given without any escape.
  return w.size() >= 2 && w[0] == '-' && !(w[1] >= '0' && w[1] <= '9');
}

const Option* FindOption(const Verb& v, std::string_view name) {
  for (const Option& o : v.options) {
    if (o.name == name) return &o;
  }
  return nullptr;
}

// The verb's words with "--name=value" split in two; false, said on `err`,
// for an option the verb does not know.
bool CheckOptions(const Verb& v, std::vector<std::string>& words, std::ostream& err) {
  // Collected apart from `words`, which is replaced only once every word has passed; on failure
  // the caller's list is unchanged. For dump, "--metrics=fixed:8,16" comes out as the two words
  // "--metrics" and "fixed:8,16", so a verb has one form to parse.
  std::vector<std::string> out;
  for (std::size_t i = 0; i < words.size(); ++i) {
    std::string word = words[i];
    if (!IsOptionWord(word)) {
      out.push_back(word);
      continue;
    }
    std::string value;
    bool hasValue = false;
    // Only words with two dashes are split. "-o=a.png" is looked up whole, matches no option and
    // is refused.
    if (const std::size_t eq = word.find('='); word.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = word.substr(eq + 1);
      word.resize(eq);
      hasValue = true;
    }
    const Option* o = FindOption(v, word);
    // The second half refuses a flag with a value, such as "--strict=1". The message quotes
    // words[i], the word as typed, because `word` may have lost its "=value" by now.
    if (o == nullptr || (hasValue && !o->takesValue)) {
      err << "brvintro-pages: " << v.name << ": unknown option '" << words[i] << "'\n";
      TryHelp(err, v.name);
      return false;
    }
    out.push_back(word);
    // Tested by hasValue and not by whether the value is empty: "--metrics=" passes on an empty
    // value instead of swallowing the next word.
    if (hasValue) {
      out.push_back(value);
    } else if (o->takesValue && i + 1 < words.size()) {
      // Advancing i keeps the value from being checked as an option itself. When the option is the
      // last word there is nothing to take, and it is passed on alone for the verb to deal with.
      out.push_back(words[++i]);  // the value, whatever it looks like
    }
  }
  words = std::move(out);
  return true;
}

// Looks at every word without regard to its place, so "--help" counts even where an option's value
// is expected.
bool WantsHelp(const std::vector<std::string>& words) {
  for (const std::string& w : words) {
    if (w == "--help" || w == "-h") return true;
  }
  return false;
}

// Handles the words in a fixed order: leading -C folders, general help and version, the verb, its
// help, its options, then the verb itself. The result is the exit status.
int Run(std::vector<std::string> words) {
  // -C DIR, as often as given, each relative to the one before.
  while (!words.empty() && words[0].rfind("-C", 0) == 0) {
    // "-CDIR" is one word and "-C DIR" two; this decides where the folder is read from and how
    // many words are erased below.
    const bool joined = words[0].size() > 2;
    if (!joined && words.size() < 2) {
      std::cerr << "brvintro-pages: -C needs a folder\n";
      TryHelp(std::cerr);
      return brvcli::kUsageError;
    }
    const std::string dir = joined ? words[0].substr(2) : words[1];
    // Changes the folder of the whole process, which is what makes a second -C relative to the
    // first and lets relative page file and picture paths start from there.
    if (::chdir(dir.c_str()) != 0) {
      std::cerr << "brvintro-pages: cannot change to folder '" << dir << "': " << std::strerror(errno)
                << "\n";
      return brvcli::kUsageError;
    }
    words.erase(words.begin(), words.begin() + (joined ? 1 : 2));
  }
  if (words.empty()) {
    PrintUsage(std::cerr);
    return brvcli::kUsageError;
  }
  const std::string verbName = words[0];
  std::vector<std::string> args(words.begin() + 1, words.end());
  if (verbName == "--help" || verbName == "-h" || verbName == "help") {
    // "help check" prints the same as "check --help"; words after "--help" or "-h" are ignored.
    if (verbName == "help" && !args.empty()) {
      if (const Verb* v = FindVerb(args[0])) {
        PrintVerbHelp(*v, std::cout);
        return 0;
      }
      std::cerr << "brvintro-pages: unknown command '" << args[0] << "'\n";
      TryHelp(std::cerr);
      return brvcli::kUsageError;
    }
    PrintUsage(std::cout);
    return 0;
  }
  if (verbName == "--version") {
    std::cout << "brvintro-pages " << BRV_VERSION << "\n";
    return 0;
  }
  const Verb* verb = FindVerb(verbName);
  if (verb == nullptr) {
    std::cerr << "brvintro-pages: " << (IsOptionWord(verbName) ? "unknown option '" : "unknown command '")
              << verbName << "'\n";
    TryHelp(std::cerr);
    return brvcli::kUsageError;
  }
  // Comes before the test for a null function and before CheckOptions, so help is printed for a
  // verb this build cannot run and beside options it does not know.
  if (WantsHelp(args)) {
    PrintVerbHelp(*verb, std::cout);
    return 0;
  }
  if (verb->run == nullptr) {
    std::cerr << "brvintro-pages: " << verb->name
              << " needs the intro window, which this build does not have\n";
    return brvcli::kUsageError;
  }
  // Also rewrites args into the split form, so it has to run before the verb.
  if (!CheckOptions(*verb, args, std::cerr)) return brvcli::kUsageError;
  const int rc = verb->run(args, std::cout, std::cerr);
  // A verb reports wrong use through its result alone; the synopsis and the hint are added here,
  // the same way for all verbs.
  if (rc == brvcli::kUsageError) {
    std::cerr << "usage: brvintro-pages " << verb->name << " " << verb->synopsis << "\n";
    TryHelp(std::cerr, verb->name);
  }
  return rc;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    // Drops the program's name. argc may be 0, and then the range is empty instead of starting
    // past its end.
    return Run(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
  } catch (const std::exception& e) {
    // Whatever standard exception a verb lets through ends as one message and status 1 instead of
    // an abort.
    std::cerr << "brvintro-pages: " << e.what() << "\n";
    return 1;
  }
}
