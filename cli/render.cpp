/*
 * Turns pages of an intro tour into image files, either one page or a whole tour with an HTML
 * index. Both commands open the real window on a page through OpenPage, take its client area as a
 * QImage and save it by way of OpenOutput. The whole-tour run also asks that same window where its
 * links lead, joins this with the findings of the page check, and gathers table rows and page
 * sections as strings for the index. The index is written after the pictures, and an index left by
 * an earlier run tells which old pictures to remove.
 */
#include "render.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QRect>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>

#include "check.h"
#include "cmdline.h"
#include "dump.h"
#include "fd.h"
#include "number.h"
#include "pagefilearg.h"
#include "pagegraph.h"
#include "realwindow.h"
#include "text.h"
#include "textline.h"

namespace brvcli {

QByteArray WritableFormat(const std::string& path) {
  // suffix() is the text after the last dot, so "a.b.PNG" gives "png". A name without an extension
  // gives an empty suffix, which is not in the list, and so ends as the empty answer too.
  const QByteArray suffix = QFileInfo(QString::fromStdString(path)).suffix().toLower().toLatin1();
  return QImageWriter::supportedImageFormats().contains(suffix) ? suffix : QByteArray();
}

std::string FormatList() {
  std::string list;
  for (const QByteArray& f : QImageWriter::supportedImageFormats())
    list += (list.empty() ? "." : ", .") + f.toStdString();
  return list;
}

namespace {

namespace fs = std::filesystem;

// Opens `path` for writing, never waiting on it: a FIFO without a reader
// would hang the tool, so only a regular file (or a new one) is written.
bool OpenOutput(QFile& file, const std::string& path, std::ostream& err) {
  struct stat st {};
  // A path that stat cannot find counts as regular here, so that open may create it. An existing
  // FIFO or device is turned down without being opened.
  bool regular = ::stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode);
  brv::Fd fd(regular ? ::open(path.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666) : -1);
  // Looks again at what was really opened, since the path may have come to name something else
  // after the stat above.
  if (fd) regular = ::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode);
  // Truncation waits until the opened file is known to be regular, which is why O_TRUNC is not
  // among the open flags. AutoCloseHandle gives the descriptor to the QFile; until that open
  // succeeds, fd still owns it.
  if (fd && regular && ::ftruncate(fd.get(), 0) == 0 &&
      file.open(fd.get(), QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
    fd.release();  // the file closes it now
    return true;
  }
  err << "brvintro-pages: cannot write " << path << (regular ? "" : ": it is not a regular file") << "\n";
  return false;
}

bool SaveImage(const QImage& image, const std::string& path, const QByteArray& format, std::ostream& err) {
  QFile file;
  if (!OpenOutput(file, path, err)) return false;
  // The flush brings out write errors, such as a full disk, while they can still be reported;
  // closing the QFile in its destructor would lose them. The format is passed because a device
  // gives save() no file name to judge by.
  if (image.save(&file, format.constData()) && file.flush()) return true;
  err << "brvintro-pages: cannot write " << path << "\n";
  return false;
}

// Where a click on the shown page leads: link lines, Next and Back.
struct Area {
  QRect box;
  std::int32_t to = 0;
  std::string what;  // UTF-8
};

std::vector<Area> AreasOf(brv::TfrmHelp& window) {
  std::vector<Area> areas;
  // mapTo gives the position in the window's own coordinates however deeply the widget is nested,
  // which is what the image map over the window's picture needs.
  const auto boxOf = [&](const QWidget* w) { return QRect(w->mapTo(&window, QPoint(0, 0)), w->size()); };
  for (int i = 1; i <= brv::kPageItems; ++i) {
    const auto* line = window.findChild<brv::TextLine*>(QStringLiteral("T%1").arg(i));
    // isVisibleTo asks whether the line would show if the window did, so the answer does not
    // depend on the window itself being shown. A target of 0 means the line is no link.
    if (line == nullptr || !line->isVisibleTo(&window) || line->linkTarget() == 0) continue;
    // Widget names count from 1 and Lines from 0: the widget T1 shows Lines[0].
    const brv::LineView& view = window.form().view().Lines[static_cast<std::size_t>(i - 1)];
    areas.push_back({boxOf(line), line->linkTarget(), WithoutMnemonics(brv::DecodeText(view.Text))});
  }
  const brv::FormFields& fields = window.form().fields();
  // The two buttons have the object names "Back" and "Next", which also serve as their words in
  // the index. They need a target above 0, while a link line counts with any target but 0.
  for (const auto& [name, to] : {std::pair{"Back", fields.BackPage}, std::pair{"Next", fields.NextPage}}) {
    const auto* button = window.findChild<QWidget*>(QString::fromLatin1(name));
    if (button != nullptr && button->isEnabled() && to > 0) areas.push_back({boxOf(button), to, name});
  }
  return areas;
}

// Escapes text for element content and for double-quoted attributes, so "A<B" becomes "A&lt;B".
// Single quotes stay as they are, so the result must not go into a single-quoted attribute. Bytes
// of multi-byte UTF-8 characters are never equal to these four and pass unchanged.
std::string Html(std::string_view utf8) {
  std::string out;
  for (const char c : utf8) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// The picture's file name, its src in the index and the pattern PagesOfIndex looks for must agree,
// so a change here needs one there. Page -3 gives "page--3.png", which is why that scan accepts a
// minus sign after "page-".
std::string ImageName(std::int32_t n) { return "page-" + std::to_string(n) + ".png"; }
std::string Anchor(std::int32_t n) { return "page-" + std::to_string(n); }

// The pages whose pictures an index written earlier shows: the files of its
// own that a new run may remove. Nothing for a file that is not our index.
std::set<std::int32_t> PagesOfIndex(const fs::path& path) {
  std::set<std::int32_t> pages;
  // O_NONBLOCK lets the open return at once on a FIFO that has no writer; the S_ISREG test below
  // then leaves the text empty.
  const brv::Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd) return pages;
  struct stat st {};
  std::string text;
  constexpr std::size_t kIndexMax = 64 << 20;  // far more than any tour's index
  // The size is checked before the resize, so the limit also bounds the memory taken.
  if (::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) &&
      static_cast<std::uint64_t>(st.st_size) <= kIndexMax) {
    text.resize(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    while (got < text.size()) {
      const ssize_t n = ::read(fd.get(), text.data() + got, text.size() - got);
      // An interrupted read is tried again; another error, or an early end because the file
      // shrank, stops the loop. The resize to `got` then drops the part that was not filled.
      if (n <= 0 && !(n < 0 && errno == EINTR)) break;
      if (n > 0) got += static_cast<std::size_t>(n);
    }
    text.resize(got);
  }
  // Must match the start of the img tag PageSection writes. Titles and findings cannot imitate it
  // there, as Html turns their "<" and quotes into entities.
  constexpr std::string_view kStart = "<img src=\"page-";
  for (std::size_t at = text.find(kStart); at != std::string::npos; at = text.find(kStart, at + 1)) {
    const std::size_t begin = at + kStart.size();
    // The comparison adds 1 when a minus sign comes first, so that the loop below has just digits
    // to take. It stops at 12 characters, one more than "-2147483648" needs.
    std::size_t end = begin + (begin < text.size() && text[begin] == '-');
    while (end < text.size() && end - begin <= 11 && text[end] >= '0' && text[end] <= '9') ++end;
    const std::string number = text.substr(begin, end - begin);
    constexpr std::string_view kEnd = ".png\"";
    // A longer run of digits fails here, because a digit and not ".png" follows the cut. An empty
    // number or a lone minus must go too, since stoll would throw on it.
    if (text.compare(end, kEnd.size(), kEnd) != 0 || number.empty() || number == "-") continue;
    // At most 12 characters get here, so stoll cannot overflow, and the range test makes the casts
    // below exact. "007" reads as 7, whose name "page-7.png" differs from "page-007.png", so it is
    // passed over.
    const long long n = std::stoll(number);
    // Only the names we write: no leading zeros, no "-0".
    if (n >= INT32_MIN && n <= INT32_MAX &&
        ImageName(static_cast<std::int32_t>(n)) == "page-" + number + ".png") {
      pages.insert(static_cast<std::int32_t>(n));
    }
  }
  return pages;
}

}  // namespace

// Returns kUsageError for a wrong number of arguments or an extension that cannot be written, 1
// when reading, showing or saving fails, and 0 otherwise.
int RunRender(const std::vector<std::string>& words, std::ostream&, std::ostream& err) {
  std::vector<std::string> args = words;
  const bool ticked = TakeFlag(args, "--ticked");
  if (args.size() < 2 || args.size() > 3) return kUsageError;
  // Comes before the formats are asked for, as Qt looks for its image plugins along the
  // application's library paths.
  EnsureQtApplication();
  const QByteArray format = WritableFormat(args[1]);
  if (format.isEmpty()) {
    err << "brvintro-pages: cannot write " << args[1]
        << ": its extension names no image format this tool writes (" << FormatList() << ")\n";
    return kUsageError;
  }
  const PageFileArg file = PageFileNamed(args, 2);
  if (!PageFileReadableOrSay(file, err)) return 1;
  const std::int32_t n = PageNumberArg(args[0], err);
  OpenedPage opened = OpenPage(file.full, n, nullptr, ticked);
  // Saved before the page's error is looked at, so a page that stopped part way still leaves a
  // picture of what was placed, though the command returns 1.
  if (!SaveImage(ClientImage(*opened.window), args[1], format, err)) return 1;
  if (!opened.error.empty()) {
    err << "brvintro-pages: page " << n << ": " << opened.error << "\n";
    return 1;
  }
  return 0;
}

namespace {

// The page file's name for the index: relative to the folder the tour runs
// in (where its pictures are read), or to its own folder when it lies
// elsewhere, never the author's whole path.
std::string TourName(const std::string& full) {
  const fs::path file(full);
  const fs::path here = fs::path(brv::CurrentDirectory()).lexically_normal();
  // With the tour run in /a, "/a/b/intro.ini" becomes "b/intro.ini". Run in /a/c it would be
  // "../b/intro.ini", so the plain file name is used instead.
  const fs::path relative = file.lexically_relative(here);
  if (!relative.empty() && *relative.begin() != "..") return relative.string();
  return file.filename().string();
}

// Adds a plain "s" for every number but 1, as in "0 pages" and "1 page", so it suits just words
// with that plural.
std::string Counted(std::size_t n, const char* word) {
  return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

struct PageCounts {
  std::size_t errors = 0, warnings = 0, notes = 0;
  void add(Severity s) {
    // Each comparison adds 1 or 0, so one call raises at most one of the counters.
    errors += s == Severity::Error;
    warnings += s == Severity::Warning;
    notes += s == Severity::Note;
  }
  bool any() const { return errors + warnings + notes > 0; }
};

// What the check found, by page (no page: the file as a whole).
class TourFindings {
 public:
  TourFindings(const PageSet& pages, std::string name) : name_(std::move(name)) {
    for (Finding& f : CheckPages(pages)) {
      // The severity is read before the finding is moved into its page's list.
      total_.add(f.severity);
      byPage_[f.page].push_back(std::move(f));
    }
  }

  const PageCounts& total() const { return total_; }

  PageCounts countsOf(std::int32_t n) const {
    PageCounts c;
    if (const auto it = byPage_.find(n); it != byPage_.end()) {
      for (const Finding& f : it->second) c.add(f.severity);
    }
    return c;
  }

  // The list of one page's findings, or "" when it has none.
  std::string html(const std::optional<std::int32_t>& page) const {
    // std::nullopt is a key of its own in the map and gives the findings about the whole file.
    const auto it = byPage_.find(page);
    if (it == byPage_.end()) return std::string();
    std::string list = "<ul class=\"findings\">\n";
    for (const Finding& f : it->second) {
      list += "<li class=\"" + std::string(SeverityName(f.severity)) + "\">" + Html(FormatFinding(name_, f)) +
              "</li>\n";
    }
    // The result is finished markup with the finding's text already escaped, so callers insert it
    // as it is.
    return list + "</ul>\n";
  }

 private:
  std::string name_;
  std::map<std::optional<std::int32_t>, std::vector<Finding>> byPage_;
  PageCounts total_;
};

std::string TitleOf(const PageSet& pages, std::int32_t n) {
  std::string title = "Page " + std::to_string(n);
  if (pages.hasSection(n)) {
    // at() throws for a missing entry, so this relies on each page with a section having one. A
    // title that is empty once decoded leaves just "Page 3".
    const std::string text = WithoutMnemonics(brv::DecodeText(pages.entries.at(n).Title));
    if (!text.empty()) title += ": " + text;
  } else {
    title += " (no section: an empty page)";
  }
  return title;
}

// Where one shown page leads, as the picture's image map and as the words
// of its row in the summary table.
struct PageLinks {
  std::string map;
  std::string leads;
  // Counts the links kept in `map`; RunRenderAll adds these up for the summary.
  std::size_t count = 0;
};

PageLinks LinksOf(const std::vector<Area>& areas, const std::set<std::int32_t>& tour) {
  PageLinks links;
  for (const Area& a : areas) {
    // A page the tour does not reach from here has no picture to go to.
    if (tour.count(a.to) == 0) continue;
    ++links.count;
    // QRect's right() and bottom() name the last pixel inside, hence the + 1 below: a box at left
    // 10 and 100 wide has right() 109 and is written as 10 to 110.
    const QRect& r = a.box;
    links.map += "<area shape=\"rect\" coords=\"" + std::to_string(r.left()) + "," + std::to_string(r.top()) +
                 "," + std::to_string(r.right() + 1) + "," + std::to_string(r.bottom() + 1) + "\" href=\"#" +
                 Anchor(a.to) + "\" alt=\"" + Html(a.what) + "\" title=\"" +
                 Html(a.what + ": page " + std::to_string(a.to)) + "\">\n";
    links.leads += std::string(links.leads.empty() ? "" : ", ") + Html(a.what) + " <a href=\"#" +
                   Anchor(a.to) + "\">" + std::to_string(a.to) + "</a>";
  }
  return links;
}

// `title` is plain text and escaped here, while `leads` is markup from LinksOf and must not be
// escaped again.
std::string SummaryRow(std::int32_t n, const std::string& title, const PageCounts& counts,
                       const std::string& leads) {
  return "<tr><td><a href=\"#" + Anchor(n) + "\">" + std::to_string(n) + "</a></td><td>" + Html(title) +
         "</td><td>" + std::to_string(counts.errors) + "</td><td>" + std::to_string(counts.warnings) +
         "</td><td>" + std::to_string(counts.notes) + "</td><td>" + leads + "</td></tr>\n";
}

// The img's usemap and the map's name must carry the same number, or the picture's links do
// nothing. `title` is escaped here; `map` and `findings` arrive as markup.
std::string PageSection(std::int32_t n, const std::string& title, const QImage& image, const std::string& map,
                        const std::string& findings) {
  return "<section id=\"" + Anchor(n) + "\">\n<h2>" + Html(title) + "</h2>\n<div class=\"page\">\n" +
         "<img src=\"" + ImageName(n) + "\" width=\"" + std::to_string(image.width()) + "\" height=\"" +
         std::to_string(image.height()) + "\" usemap=\"#map-" + std::to_string(n) + "\" alt=\"" +
         Html(title) + "\">\n<map name=\"map-" + std::to_string(n) + "\">\n" + map + "</map>\n" + findings +
         "</div>\n</section>\n";
}

std::string ProgressLine(const std::string& imagePath, const std::string& title, const PageCounts& counts) {
  return imagePath + "  " + WithoutMnemonics(title) +
         (counts.any()
              ? "  (" + Counted(counts.errors, "error") + ", " + Counted(counts.warnings, "warning") + ")"
              : std::string()) +
         "\n";
}

// The whole index page around the summary rows and the pages' sections.
std::string IndexHtml(const std::string& name, std::size_t pageCount, std::size_t links,
                      const TourFindings& findings, const std::string& rows, const std::string& body) {
  const std::string htmlName = Html(brv::DecodeText(name));
  const PageCounts& total = findings.total();
  // In the style, flex:none keeps a picture from shrinking beside its findings; the image map's
  // coordinates are in unscaled pixels and would no longer fit. Findings without a page stand
  // above the table.
  std::ostringstream index;
  index << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" << htmlName
        << "</title>\n"
        << "<style>body{font-family:sans-serif;background:#ddd}section{margin:0 0 3em}"
           ".page{display:flex;gap:1.5em;align-items:flex-start}.findings{margin:0;max-width:40em}"
           "img{display:block;border:1px solid #666;flex:none}.error{color:#b00}.warning{color:#850}"
           "table{border-collapse:collapse}td,th{padding:.2em .8em;text-align:left}</style>\n</head>\n"
           "<body>\n<h1>"
        << htmlName << "</h1>\n<div id=\"summary\">\n<p>" << Counted(pageCount, "page") << ", "
        << Counted(total.errors, "error") << ", " << Counted(total.warnings, "warning") << ", "
        << Counted(total.notes, "note") << ", " << Counted(links, "link") << "</p>\n"
        << findings.html(std::nullopt)
        << "<table>\n<tr><th>Page</th><th>Title</th><th>Errors</th><th>Warnings</th><th>Notes</th>"
           "<th>Leads to</th></tr>\n"
        << rows << "</table>\n</div>\n"
        << body << "</body>\n</html>\n";
  return index.str();
}

bool WriteIndex(const std::string& path, const std::string& html, std::ostream& err) {
  QFile file;
  if (!OpenOutput(file, path, err)) return false;
  // write() returns -1 or a smaller number on failure, so the full count is compared. QFile
  // buffers, so the flush is needed to learn whether the last bytes went out.
  if (file.write(html.data(), static_cast<qint64>(html.size())) == static_cast<qint64>(html.size()) &&
      file.flush())
    return true;
  err << "brvintro-pages: cannot write " << path << "\n";
  return false;
}

}  // namespace

int RunRenderAll(const std::vector<std::string>& words, std::ostream& out, std::ostream& err) {
  std::vector<std::string> args = words;
  const bool ticked = TakeFlag(args, "--ticked");
  if (args.empty() || args.size() > 2) return kUsageError;
  const PageFileArg pageFile = PageFileNamed(args, 1);
  PageSet pages;
  if (!LoadPagesOrSay(pageFile, pages, err)) return 1;
  const std::string& file = pageFile.full;
  const fs::path folder(args[0]);
  // The error code is not looked at; whether a folder is there afterwards decides, so one that
  // already existed will do.
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (!fs::is_directory(folder)) {
    err << "brvintro-pages: cannot make the folder " << folder.string() << "\n";
    return 1;
  }
  // Has to be read before WriteIndex truncates the same file, or the list of old pictures would be
  // lost.
  const std::set<std::int32_t> earlier = PagesOfIndex(folder / "index.html");
  // Progress is for a person watching, not for a script reading the output.
  const bool progress = ::isatty(STDOUT_FILENO) == 1;
  const std::string name = TourName(file);
  const TourFindings findings(pages, name);

  // A page that stops with a message sets this to 1 and the run goes on, so the index still covers
  // every page. A file that cannot be written ends the run at once.
  int rc = 0;
  std::string body;
  std::string rows;
  std::size_t links = 0;
  for (const std::int32_t n : pages.all) {
    // Handing over the profile already loaded keeps all pages to one reading of the file, the same
    // one the findings came from, even if it is saved again meanwhile.
    OpenedPage opened = OpenPage(file, n, &pages.profile, ticked);
    const QImage image = ClientImage(*opened.window);
    const std::string imagePath = (folder / ImageName(n)).string();
    // Returning here leaves an earlier index as it was, since the new one is not written until all
    // pictures are saved.
    if (!SaveImage(image, imagePath, "png", err)) return 1;
    if (!opened.error.empty()) {
      err << "brvintro-pages: page " << n << ": " << opened.error << "\n";
      rc = 1;
    }
    const std::string title = TitleOf(pages, n);
    const PageCounts counts = findings.countsOf(n);
    // The areas come from the live window, so this must happen while `opened` holds it; the window
    // ends with each turn of the loop.
    const PageLinks leads = LinksOf(AreasOf(*opened.window), pages.all);
    links += leads.count;
    rows += SummaryRow(n, title, counts, leads.leads);
    body += PageSection(n, title, image, leads.map, findings.html(n));
    if (progress) out << ProgressLine(imagePath, title, counts) << std::flush;
  }

  const std::string indexPath = (folder / "index.html").string();
  if (!WriteIndex(indexPath, IndexHtml(name, pages.all.size(), links, findings, rows, body), err)) return 1;
  // Pictures an earlier run showed of pages no longer in the tour.
  for (const std::int32_t n : earlier) {
    // If the old index showed pages 1, 2 and 5 and the tour now has 1, 2 and 3, page-5.png goes.
    // This waits until the new index is written, so a failure before that removes nothing. A
    // picture that cannot be removed does not change the result.
    if (pages.all.count(n) == 0) fs::remove(folder / ImageName(n), ec);
  }
  if (progress) out << Counted(pages.all.size(), "page") << " written; the index is " << indexPath << "\n";
  return rc;
}

}  // namespace brvcli
