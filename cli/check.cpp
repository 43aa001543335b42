/*
 * Runs the groups of checks over a loaded page file and prints what they find, as text lines or as
 * one JSON document. RunCheck takes the flags and loads the file; a load problem becomes a single
 * error finding, so printing and the exit code treat it like the rest. Otherwise the checks write
 * into one shared Findings collector, whose current page must be set before a page's checks run.
 */
#include "check.h"

#include <nlohmann/json.hpp>
#include <ostream>

#include "checktext.h"
#include "dump.h"
#include "pagefilearg.h"
#include "pagegraph.h"
#include "picturechecks.h"
#include "readchecks.h"
#include "realwindow.h"
#include "windowchecks.h"

namespace brvcli {

namespace {

std::vector<Finding> Check(const PageSet& pages) {
  Findings out;
  PictureChecks pictures(pages, PaperColour(), out);
  // When this returns false the checks of the file, its fonts and its pages are skipped, and
  // sorting and the closing note still run.
  if (CheckEncoding(pages, out)) {
    CheckFile(pages, out);
    CheckFonts(pages, out);
    for (const auto& [n, index] : pages.sections) {
      const ScannedSection& s = pages.scan.sections[index];
      out.setPage(n);
      CheckPageText(pages, n, s, out);
      pictures.checkPage(n, s);
      CheckWindow(pages, n, s, pictures, out);
    }
  }
  out.sortByLine();
  out.setPage(std::nullopt);
  // Last, as it sums up what came before.
  if (const auto note = pictures.missingNote()) out.note({}, *note);
  return out.take();
}

struct Counts {
  std::size_t errors = 0, warnings = 0, notes = 0;
};

Counts CountOf(const std::vector<Finding>& findings) {
  Counts c;
  for (const Finding& f : findings) {
    c.errors += f.severity == Severity::Error;
    c.warnings += f.severity == Severity::Warning;
    c.notes += f.severity == Severity::Note;
  }
  return c;
}

// Lines and columns count from 1, with 0 for not known: OrNull(12) gives 12, OrNull(0) gives null.
nlohmann::ordered_json OrNull(int n) { return n > 0 ? nlohmann::ordered_json(n) : nlohmann::ordered_json(); }

// One document for the lot, so that a reader parses it at once.
void ReportJson(const std::string& name, std::size_t pages, const std::vector<Finding>& findings,
                std::ostream& out) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const Finding& f : findings) {
    // A column means nothing without its line, so it is null whenever the line is.
    list.push_back({{"file", name},
                    {"line", OrNull(f.line)},
                    {"column", OrNull(f.line > 0 ? f.column : 0)},
                    {"severity", SeverityName(f.severity)},
                    {"key", f.key.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(f.key)},
                    {"page", f.page ? nlohmann::ordered_json(*f.page) : nlohmann::ordered_json()},
                    {"message", f.message}});
  }
  const Counts c = CountOf(findings);
  nlohmann::ordered_json doc = {{"file", name},           {"pages", pages},   {"errors", c.errors},
                                {"warnings", c.warnings}, {"notes", c.notes}, {"findings", list}};
  // Bytes that are no UTF-8 come out as U+FFFD rather than stop the report.
  out << doc.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << "\n";
}

}  // namespace

std::string Summary(std::size_t pages, const std::vector<Finding>& findings) {
  const Counts c = CountOf(findings);
  return Plural(c.errors, "error") + ", " + Plural(c.warnings, "warning") +
         (c.notes > 0 ? ", " + Plural(c.notes, "note") : std::string()) + " in " + Plural(pages, "page");
}

void ReportText(const std::string& name, std::size_t pages, const std::vector<Finding>& findings, bool strict,
                std::ostream& out) {
  for (const Finding& f : findings) out << FormatFinding(name, f) << "\n";
  out << Summary(pages, findings) << "\n";
  if (strict && CountOf(findings).warnings > 0) out << "the warnings fail the check (--strict)\n";
}

int RunCheck(const std::vector<std::string>& words, std::ostream& out, std::ostream&) {
  std::vector<std::string> args = words;
  const bool strict = TakeFlag(args, "--strict");
  const bool json = TakeFlag(args, "--json");
  if (args.size() > 1) return kUsageError;
  const PageFileArg file = PageFileNamed(args, 0);
  PageSet pages;
  std::vector<Finding> findings;
  if (const std::string problem = LoadPageSet(file, pages); !problem.empty()) {
    findings.push_back({0, 0, {}, Severity::Error, problem, std::nullopt});
    // A failed load may have filled part of the set; emptying it makes both reports say 0 pages.
    pages = PageSet{};
  } else {
    findings = Check(pages);
  }
  if (json) {
    ReportJson(file.shown, pages.sections.size(), findings, out);
  } else {
    ReportText(file.shown, pages.sections.size(), findings, strict, out);
  }
  const Counts c = CountOf(findings);
  // Errors fail the check with or without --strict, warnings only with it, and notes never change
  // the exit code.
  return c.errors > 0 || (strict && c.warnings > 0) ? 1 : 0;
}

std::vector<Finding> CheckPages(const PageSet& pages) { return Check(pages); }

}  // namespace brvcli
