#include "realwindow.h"

#include <QApplication>
#include <QFontInfo>
#include <QLayout>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <stdexcept>

#include "fonts.h"
#include "view.h"

namespace brvcli {

namespace {

// The toolkit's own chatter (that XDG_RUNTIME_DIR is not set, that the
// offscreen platform cannot raise a window) is no news to an author, and
// the tool says itself what went wrong; only its serious messages pass.
void QuietToolkit(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtDebugMsg || type == QtInfoMsg || type == QtWarningMsg) return;
  std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

}  // namespace

void EnsureQtApplication() {
  if (QApplication::instance() != nullptr) return;
  qInstallMessageHandler(QuietToolkit);
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static int argc = 1;
  static char name[] = "brvintro-pages";
  static char* argv[] = {name, nullptr};
  static QApplication app(argc, argv);
  brv::InstallFontSubstitutes();
}

void WindowEnd::operator()(brv::TfrmHelp* window) const {
  // Its queued calls (the error report of a picture that stopped the page)
  // are for a window on the screen: they go. What else showing left (polish,
  // layout, repaint) is done, as an event loop would: left queued, it piles
  // up with each window and every later window's end searches all of it.
  // check on 4,000 sections took 2.8 s instead of 0.85 s, on 16,000 33 s
  // instead of 3.4 s.
  QCoreApplication::removePostedEvents(window, QEvent::MetaCall);
  QCoreApplication::sendPostedEvents();
  delete window;
}

OpenedPage OpenPage(const std::string& file, std::int32_t n, const brv::ProfileFile* read, bool ticked) {
  EnsureQtApplication();
  OpenedPage opened;
  opened.window.reset(new brv::TfrmHelp(std::vector<std::string>{std::to_string(n), file}));
  opened.window->readPagesFrom(read);
  opened.window->SetDontShowChecked(ticked);  // silent: nothing is written
  opened.window->show();                      // FormShow: the start page
  opened.window->layout()->activate();
  opened.error = opened.window->startPageError();
  return opened;
}

std::uint32_t PaperColour() {
  EnsureQtApplication();
  // The window description's background of the page area.
  const QImage paper = QImage(QStringLiteral(":/brv/paper.bmp")).convertToFormat(QImage::Format_RGB32);
  if (paper.isNull()) throw std::runtime_error("the window's paper image is missing from this build");
  std::uint64_t sum[3] = {};
  for (int y = 0; y < paper.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(paper.constScanLine(y));
    for (int x = 0; x < paper.width(); ++x) {
      sum[0] += qRed(row[x]);
      sum[1] += qGreen(row[x]);
      sum[2] += qBlue(row[x]);
    }
  }
  const std::uint64_t n = std::uint64_t(paper.width()) * paper.height();
  return static_cast<std::uint32_t>((sum[0] / n) << 16 | (sum[1] / n) << 8 | sum[2] / n);
}

std::vector<std::pair<std::string, std::string>> FontStandIns(const brv::TfrmHelp& window) {
  std::vector<std::pair<std::string, std::string>> out;
  std::set<QString> seen;
  for (const QWidget* w : window.findChildren<const QWidget*>()) {
    const QFont font = w->font();
    // The face the window asks for, after the substitutes for the faces
    // its description names.
    const QStringList substitutes = QFont::substitutes(font.family());
    const QString wanted = substitutes.isEmpty() ? font.family() : substitutes.first();
    if (!seen.insert(wanted.toCaseFolded()).second) continue;
    const QString got = QFontInfo(font).family();
    if (got.compare(wanted, Qt::CaseInsensitive) != 0)
      out.emplace_back(wanted.toStdString(), got.toStdString());
  }
  return out;
}

QImage ClientImage(brv::TfrmHelp& window) {
  window.layout()->activate();
  return window.grab().toImage();
}

nlohmann::ordered_json RealViewJson(const std::string& file, std::int32_t n) {
  const OpenedPage opened = OpenPage(file, n);
  return ViewJson(opened.window->form(), opened.error);
}

}  // namespace brvcli
