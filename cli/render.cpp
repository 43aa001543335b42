#include "render.h"

#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QRect>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <ostream>

#include "cmdline.h"
#include "dump.h"
#include "number.h"
#include "pagefilearg.h"
#include "pagegraph.h"
#include "realwindow.h"
#include "text.h"
#include "textline.h"

namespace brvcli {

namespace {

namespace fs = std::filesystem;

// Takes the flag out of `args`; true when it was there.
bool TakeFlag(std::vector<std::string>& args, std::string_view flag) {
  const auto it = std::find(args.begin(), args.end(), flag);
  if (it == args.end()) return false;
  args.erase(it);
  return true;
}

// The format OUT's extension names, in lower case, when the image writer
// can write it; empty otherwise.
QByteArray WritableFormat(const std::string& path) {
  const QByteArray suffix = QFileInfo(QString::fromStdString(path)).suffix().toLower().toLatin1();
  return QImageWriter::supportedImageFormats().contains(suffix) ? suffix : QByteArray();
}

std::string FormatList() {
  std::string list;
  for (const QByteArray& f : QImageWriter::supportedImageFormats()) list += (list.empty() ? "." : ", .") + f.toStdString();
  return list;
}

bool SaveImage(const QImage& image, const std::string& path, const QByteArray& format, std::ostream& err) {
  if (image.save(QString::fromStdString(path), format.constData())) return true;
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
  const auto boxOf = [&](const QWidget* w) { return QRect(w->mapTo(&window, QPoint(0, 0)), w->size()); };
  for (int i = 1; i <= brv::kPageItems; ++i) {
    const auto* line = window.findChild<brv::TextLine*>(QStringLiteral("T%1").arg(i));
    if (line == nullptr || !line->isVisibleTo(&window) || line->linkTarget() == 0) continue;
    const brv::LineView& view = window.form().view().Lines[static_cast<std::size_t>(i - 1)];
    areas.push_back({boxOf(line), line->linkTarget(), WithoutMnemonics(brv::DecodeText(view.Text))});
  }
  const brv::FormFields& fields = window.form().fields();
  for (const auto& [name, to] : {std::pair{"Back", fields.BackPage}, std::pair{"Next", fields.NextPage}}) {
    const auto* button = window.findChild<QWidget*>(QString::fromLatin1(name));
    if (button != nullptr && button->isEnabled() && to > 0) areas.push_back({boxOf(button), to, name});
  }
  return areas;
}

std::string Html(std::string_view utf8) {
  std::string out;
  for (const char c : utf8) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string ImageName(std::int32_t n) { return "page-" + std::to_string(n) + ".png"; }
std::string Anchor(std::int32_t n) { return "page-" + std::to_string(n); }

}  // namespace

int RunRender(const std::vector<std::string>& words, std::ostream&, std::ostream& err) {
  std::vector<std::string> args = words;
  const bool ticked = TakeFlag(args, "--ticked");
  if (args.size() < 2 || args.size() > 3) return kUsageError;
  EnsureQtApplication();
  const QByteArray format = WritableFormat(args[1]);
  if (format.isEmpty()) {
    err << "brvintro-pages: cannot write " << args[1] << ": its extension names no image format this tool writes ("
        << FormatList() << ")\n";
    return kUsageError;
  }
  const PageFileArg file = PageFileNamed(args, 2);
  if (const std::string problem = PageFileProblem(file); !problem.empty()) {
    err << "brvintro-pages: " << file.shown << ": " << problem << "\n";
    return 1;
  }
  const std::int32_t n = PageNumberArg(args[0], err);
  OpenedPage opened = OpenPage(file.full, n, nullptr, ticked);
  if (!SaveImage(ClientImage(*opened.window), args[1], format, err)) return 1;
  if (!opened.error.empty()) {
    err << "brvintro-pages: page " << n << ": " << opened.error << "\n";
    return 1;
  }
  return 0;
}

int RunRenderAll(const std::vector<std::string>& words, std::ostream&, std::ostream& err) {
  std::vector<std::string> args = words;
  const bool ticked = TakeFlag(args, "--ticked");
  if (args.empty() || args.size() > 2) return kUsageError;
  const PageFileArg pageFile = PageFileNamed(args, 1);
  PageSet pages;
  if (!LoadPagesOrSay(pageFile, pages, err)) return 1;
  const std::string& file = pageFile.full;
  const fs::path folder(args[0]);
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (!fs::is_directory(folder)) {
    err << "brvintro-pages: cannot make the folder " << folder.string() << "\n";
    return 1;
  }

  int rc = 0;
  std::string body;
  for (const std::int32_t n : pages.all) {
    OpenedPage opened = OpenPage(file, n, &pages.profile, ticked);
    const QImage image = ClientImage(*opened.window);
    if (!SaveImage(image, (folder / ImageName(n)).string(), "png", err)) return 1;
    if (!opened.error.empty()) {
      err << "brvintro-pages: page " << n << ": " << opened.error << "\n";
      rc = 1;
    }
    std::string title = "Page " + std::to_string(n);
    if (pages.hasSection(n)) {
      const std::string text = WithoutMnemonics(brv::DecodeText(pages.entries.at(n).Title));
      if (!text.empty()) title += ": " + text;
    } else {
      title += " (no section: an empty page)";
    }
    body += "<section id=\"" + Anchor(n) + "\">\n<h2>" + Html(title) + "</h2>\n";
    if (!opened.error.empty()) body += "<p class=\"error\">" + Html(brv::DecodeText(opened.error)) + "</p>\n";
    body += "<img src=\"" + ImageName(n) + "\" width=\"" + std::to_string(image.width()) + "\" height=\"" +
            std::to_string(image.height()) + "\" usemap=\"#map-" + std::to_string(n) + "\" alt=\"" + Html(title) +
            "\">\n<map name=\"map-" + std::to_string(n) + "\">\n";
    for (const Area& a : AreasOf(*opened.window)) {
      const QRect& r = a.box;
      body += "<area shape=\"rect\" coords=\"" + std::to_string(r.left()) + "," + std::to_string(r.top()) + "," +
              std::to_string(r.right() + 1) + "," + std::to_string(r.bottom() + 1) + "\" href=\"#" + Anchor(a.to) +
              "\" alt=\"" + Html(a.what) + "\" title=\"" + Html(a.what + ": page " + std::to_string(a.to)) + "\">\n";
    }
    body += "</map>\n</section>\n";
  }

  std::ofstream index(folder / "index.html", std::ios::binary);
  index << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>"
        << Html(brv::DecodeText(file)) << "</title>\n"
        << "<style>body{font-family:sans-serif;background:#ddd}section{margin:0 0 3em}"
           "img{display:block;border:1px solid #666}.error{color:#b00}</style>\n</head>\n<body>\n<h1>"
        << Html(brv::DecodeText(file)) << "</h1>\n"
        << body << "</body>\n</html>\n";
  index.close();
  if (!index) {
    err << "brvintro-pages: cannot write " << (folder / "index.html").string() << "\n";
    return 1;
  }
  return rc;
}

}  // namespace brvcli
