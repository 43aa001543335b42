#include "watch.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QImage>
#include <QSaveFile>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <optional>
#include <ostream>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

#include "check.h"
#include "dump.h"
#include "pagefilearg.h"
#include "pagegraph.h"
#include "picturefile.h"
#include "realwindow.h"
#include "render.h"

namespace brvcli {

namespace {

// How often the files are looked at: well within the second a save may
// take to show, and a few stat calls each time.
constexpr long kPollMs = 200;

volatile std::sig_atomic_t stopRequested = 0;

void RequestStop(int) { stopRequested = 1; }

// What tells that a file changed, or came or went: stat's answer.
struct FileState {
  int error = 0;  // errno of the look; 0: there
  dev_t device = 0;
  ino_t inode = 0;
  mode_t mode = 0;
  off_t size = 0;
  std::int64_t modified = 0, changed = 0;  // nanoseconds
  bool operator==(const FileState& o) const {
    return std::tie(error, device, inode, mode, size, modified, changed) ==
           std::tie(o.error, o.device, o.inode, o.mode, o.size, o.modified, o.changed);
  }
};

FileState StateOf(const std::string& path) {
  struct stat st {};
  // stat never opens the file, so a FIFO or a device cannot stop it.
  if (::stat(path.c_str(), &st) != 0) return {errno};
  return {0,
          st.st_dev,
          st.st_ino,
          st.st_mode,
          st.st_size,
          std::int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec,
          std::int64_t{st.st_ctim.tv_sec} * 1000000000 + st.st_ctim.tv_nsec};
}

// Every file a round read: the page file, and for each picture path the
// file found for it and the path as written (so that one that appears is
// seen).
std::set<std::string> WatchedFiles(const std::string& pageFile, const PageSet& pages) {
  std::set<std::string> files{pageFile};
  for (const auto& [n, page] : pages.entries) {
    for (const brv::PictureEntry& picture : page.Pictures) {
      if (picture.Path.empty()) continue;
      files.insert(brv::PicturePathOnDisk(picture.Path));
      if (const auto found = brv::FindPicture(picture.Path)) files.insert(found->Path);
    }
  }
  return files;
}

std::vector<std::pair<std::string, FileState>> StatesOf(const std::set<std::string>& files) {
  std::vector<std::pair<std::string, FileState>> states;
  for (const std::string& f : files) states.emplace_back(f, StateOf(f));
  return states;
}

std::string Now() {
  const std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  char text[16];
  std::strftime(text, sizeof text, "%H:%M:%S", &local);
  return text;
}

// Written whole, then put in place, so that a viewer never shows half a
// picture.
bool SaveWhole(const QImage& image, const std::string& path, const QByteArray& format, std::ostream& err) {
  QSaveFile file(QString::fromStdString(path));
  if (file.open(QIODevice::WriteOnly) && image.save(&file, format.constData()) && file.commit()) return true;
  err << "brvintro-pages: cannot write " << path << "\n";
  return false;
}

struct WatchOptions {
  std::int32_t page = 1;
  PageFileArg file;
  std::string output;  // empty: findings only
  QByteArray format;
  bool ticked = false;
};

// What tells one finding from another across saves: not its line, which
// moves when lines are added above it.
std::tuple<Severity, std::string, std::optional<std::int32_t>, std::string> Identity(const Finding& f) {
  return {f.severity, f.key, f.page, f.message};
}

// The findings that are in `a` and not in `b`, counting repeats.
std::vector<Finding> Without(const std::vector<Finding>& a, const std::vector<Finding>& b) {
  std::multiset<decltype(Identity(Finding{}))> rest;
  for (const Finding& f : b) rest.insert(Identity(f));
  std::vector<Finding> out;
  for (const Finding& f : a) {
    const auto it = rest.find(Identity(f));
    if (it == rest.end()) {
      out.push_back(f);
    } else {
      rest.erase(it);
    }
  }
  return out;
}

// After the first round only what changed since the last one is listed, in
// check's format so that an editor still jumps to it.
void ReportChanges(const std::string& name, std::size_t pages, const std::vector<Finding>& findings,
                   const std::vector<Finding>& last, std::ostream& out) {
  const std::vector<Finding> added = Without(findings, last);
  const std::vector<Finding> fixed = Without(last, findings);
  if (!added.empty()) out << "new since the last save:\n";
  for (const Finding& f : added) out << FormatFinding(name, f) << "\n";
  if (!fixed.empty()) out << "fixed since the last save:\n";
  for (const Finding& f : fixed) out << FormatFinding(name, f) << "\n";
  if (added.empty() && fixed.empty()) out << "the same findings as at the last save\n";
  out << Summary(pages, findings) << "\n";
}

// One round: the findings, and the picture. The files it read. `last` holds
// the findings of the round before, if it read the page file.
std::set<std::string> Round(const WatchOptions& o, std::optional<std::vector<Finding>>& last,
                            std::ostream& out, std::ostream& err) {
  out << "[" << Now() << "] " << o.file.shown << ", page " << o.page << "\n";
  PageSet pages;
  if (const std::string problem = LoadPageSet(o.file, pages); !problem.empty()) {
    out << o.file.shown << ": error: " << problem << "\n" << std::flush;
    last.reset();
    return {o.file.full};
  }
  std::vector<Finding> findings = CheckPages(pages);
  if (last) {
    ReportChanges(o.file.shown, pages.sections.size(), findings, *last, out);
  } else {
    ReportText(o.file.shown, pages.sections.size(), findings, false, out);
  }
  last = std::move(findings);
  if (!o.output.empty()) {
    OpenedPage opened = OpenPage(o.file.full, o.page, &pages.profile, o.ticked);
    if (!opened.error.empty()) out << "page " << o.page << ": " << opened.error << "\n";
    if (SaveWhole(ClientImage(*opened.window), o.output, o.format, err))
      out << "page " << o.page << " written to " << o.output << "\n";
  }
  out << std::flush;
  return WatchedFiles(o.file.full, pages);
}

}  // namespace

int RunWatch(const std::vector<std::string>& words, std::ostream& out, std::ostream& err) {
  std::vector<std::string> args = words;
  WatchOptions o;
  o.ticked = TakeFlag(args, "--ticked");
  for (auto it = args.begin(); it != args.end();) {
    if (*it != "-o") {
      ++it;
      continue;
    }
    if (it + 1 == args.end()) return kUsageError;
    o.output = *(it + 1);
    it = args.erase(it, it + 2);
  }
  if (args.size() > 2) return kUsageError;
  EnsureQtApplication();
  if (!o.output.empty()) {
    o.format = WritableFormat(o.output);
    if (o.format.isEmpty()) {
      err << "brvintro-pages: cannot write " << o.output
          << ": its extension names no image format this tool writes (" << FormatList() << ")\n";
      return kUsageError;
    }
    struct stat st {};
    if (::stat(o.output.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
      err << "brvintro-pages: cannot write " << o.output << ": it is not a regular file\n";
      return 1;
    }
  }
  o.page = args.empty() ? 1 : PageNumberArg(args[0], err);
  o.file = PageFileNamed(args, 1);

  struct sigaction stop {};
  stop.sa_handler = RequestStop;  // no SA_RESTART: the wait ends at once
  sigemptyset(&stop.sa_mask);
  ::sigaction(SIGINT, &stop, nullptr);
  ::sigaction(SIGTERM, &stop, nullptr);

  out << "watching " << o.file.shown << " and its pictures; Ctrl-C ends\n";
  std::vector<std::pair<std::string, FileState>> seen;
  std::set<std::string> files{o.file.full};
  std::optional<std::vector<Finding>> last;
  while (stopRequested == 0) {
    const auto before = StatesOf(files);
    if (before != seen) {
      const std::set<std::string> read = Round(o, last, out, err);
      // The files as they were before the round read them: a save during
      // the round shows as a change at the next look.
      seen = read == files ? before : StatesOf(read);
      files = read;
    }
    const timespec pause{0, kPollMs * 1000000};
    ::nanosleep(&pause, nullptr);  // a signal ends it early
  }
  out << "stopped\n" << std::flush;
  return 0;
}

}  // namespace brvcli
