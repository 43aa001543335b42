#include "check.h"

#include <ostream>

#include "checktext.h"
#include "dump.h"
#include "pagefilearg.h"
#include "pagegraph.h"
#include "picturechecks.h"
#include "readchecks.h"
#include "windowchecks.h"

namespace brvcli {

namespace {

struct Checked {
  std::vector<Finding> findings;
  std::optional<std::string> missingNote;
};

Checked Check(const PageSet& pages) {
  Findings out;
  PictureChecks pictures(pages, out);
  if (CheckEncoding(pages, out)) {
    CheckFile(pages, out);
    for (const auto& [n, index] : pages.sections) {
      const ScannedSection& s = pages.scan.sections[index];
      out.setPage(n);
      CheckPageText(pages, n, s, out);
      pictures.checkPage(n, s);
      CheckWindow(pages, n, s, pictures, out);
    }
  }
  out.sortByLine();
  return {out.take(), pictures.missingNote()};
}

int Report(const std::string& name, const PageSet& pages, const Checked& checked, std::ostream& out) {
  std::size_t errors = 0;
  std::size_t notes = 0;
  for (const Finding& f : checked.findings) {
    out << FormatFinding(name, f) << "\n";
    errors += f.severity == Severity::Error;
    notes += f.severity == Severity::Note;
  }
  if (checked.missingNote) out << name << ": note: " << *checked.missingNote << "\n";
  out << Plural(errors, "error") << ", " << Plural(checked.findings.size() - errors - notes, "warning")
      << (notes > 0 ? ", " + Plural(notes, "note") : std::string()) << " in "
      << Plural(pages.sections.size(), "page") << "\n";
  return errors > 0 ? 1 : 0;
}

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
  return Report(file.shown, pages, Check(pages), out);
}

std::vector<Finding> CheckPages(const std::string&, const PageSet& pages) { return Check(pages).findings; }

}  // namespace brvcli
