// A page change in the real window, against a repaint of the same window.
//
// The window is the intro's own, on whatever platform Qt is given (the
// offscreen one in bench/run), showing pages of ten lines and ten pictures
// that lead to each other, of different heights (PageChange) or of one
// (PageChangeSameHeight). The baseline is one repaint of the whole window.
//
// One page change is the Next command and then every event it left pending,
// painting among them. It is not followed by a full repaint of its own: the
// Next command already paints (Close and Print are repainted at once, and in
// Qt 6 that paints every dirty part of the window with them), so a second
// repaint would count the painting twice. After the loop the benchmark checks
// that the change painted and that nothing was left to paint, so no work
// escapes the measure.
//
// The offscreen platform (only it) warns on stderr at every change of the
// window's size hints, so at every page change between heights; under X11
// or Wayland the hints are set without a word. The benchmark drops that one
// warning: formatting and writing it took 4-7 us of a page change.
//
// Flags of our own: --brv_dir=DIR (page file and bitmaps are made there),
// --brv_smoke (one iteration each).

#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <QApplication>
#include <QBuffer>
#include <QEvent>
#include <QFile>
#include <QImage>
#include <QLatin1StringView>
#include <QMessageLogContext>
#include <QObject>
#include <QString>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "benchflags.h"
#include "brvhlp.h"
#include "fonts.h"
#include "picturecache.h"

namespace {

std::string g_dir;
std::string g_pages;      // two pages of different heights
std::string g_samePages;  // two pages of one height
bool g_smoke = false;
QtMessageHandler g_nextHandler = nullptr;

void DropOffscreenSizeHintWarning(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtWarningMsg &&
      message == QLatin1StringView("This plugin does not support propagateSizeHints()")) {
    return;
  }
  g_nextHandler(type, context, message);
}

// `bytes` in `path`, left as it is when it holds them already: a file
// written again is new to the window's picture cache.
bool Keep(const std::string& path, const QByteArray& bytes) {
  QFile file(QString::fromStdString(path));
  if (file.open(QIODevice::ReadOnly) && file.readAll() == bytes) return true;
  file.close();
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// The window trusts a picture's stamp only some seconds after the file's
// last change, and decodes it at every show before that: the page change is
// timed once the pictures are settled, as a user's are. Only the first run in
// a folder waits.
void WaitUntilSettled(const std::string& dir) {
  std::int64_t newest = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    struct stat st {};
    if (::stat(entry.path().c_str(), &st) == 0) {
      newest = std::max<std::int64_t>({newest, st.st_ctim.tv_sec, st.st_mtim.tv_sec});
    }
  }
  const std::int64_t settled = newest + brv::PictureCache::kSettleSeconds + 1;
  while (brv::PictureCache::WallClock() < settled) QThread::msleep(100);
}

// Pages 1 and 2, each leading to the other, with ten lines and ten pictures
// in all three placements. In pages.ini the two pages differ in height; in
// same.ini they have one height (the side pictures change sides, the lines
// have the same characters).
bool MakePages() {
  const QColor colours[] = {Qt::red, Qt::green, Qt::blue, Qt::darkYellow, Qt::cyan};
  for (int i = 1; i <= brv::kPageItems; ++i) {
    QImage image(40, 24, QImage::Format_RGB888);
    image.fill(colours[i % 5]);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "BMP")) return false;
    if (!Keep(g_dir + "/pic" + std::to_string(i) + ".bmp", bytes)) return false;
  }
  for (const bool same : {false, true}) {
    std::ostringstream out;
    for (int n = 1; n <= 2; ++n) {
      out << "[P" << n << "]\nTitle=Page " << n << "\nNext=" << 3 - n << "\nBack=" << 3 - n << "\n";
      for (int i = 1; i <= brv::kPageItems; ++i) {
        const char* placement[] = {"L,", "R,", ""};
        const int at = !same ? (i + n) % 3 : i % 3 == 0 ? 2 : (i + n) % 2;
        out << "L" << i << "=" << (i == 5 ? "@1," : "") << "C,Line " << i << " of page "
            << (!same    ? n
                : n == 1 ? 12
                         : 21)
            << ", long enough to be wrapped by the window once it meets a picture at its side\n";
        out << "B" << i << "=" << placement[at] << g_dir << "/pic" << i << ".bmp\n";
      }
    }
    if (!Keep(same ? g_samePages : g_pages, QByteArray::fromStdString(out.str()))) return false;
  }
  if (!g_smoke) WaitUntilSettled(g_dir);
  return true;
}

struct Shown {
  brv::TfrmHelp window;
  explicit Shown(const std::string& pages) : window({"1", pages}) {
    window.show();
    QCoreApplication::processEvents();
  }
  bool full() const {
    const brv::PageView& v = window.form().view();
    for (int i = 0; i < brv::kPageItems; ++i) {
      if (!v.Lines[i].Visible || !v.Pictures[i].Visible) return false;
    }
    return true;
  }
};

// Counts paint events anywhere in the application.
class PaintCounter final : public QObject {
 public:
  PaintCounter() { qApp->installEventFilter(this); }
  ~PaintCounter() override { qApp->removeEventFilter(this); }
  int count = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++count;
    return false;
  }
};

void PageChange(benchmark::State& state, const std::string& pages, bool sameHeight) {
  Shown s(pages);
  if (!s.full()) state.SkipWithError("the page does not show ten lines and ten pictures");
  const int height = s.window.height();
  s.window.NextClick();
  QCoreApplication::processEvents();
  if ((s.window.height() == height) != sameHeight) state.SkipWithError("the pages' heights are not as meant");
  const std::string before = s.window.form().view().PageNumberText;
  int painted = 0;
  for (auto _ : state) {
    s.window.NextClick();
    QCoreApplication::processEvents();
  }
  {
    PaintCounter counter;
    s.window.NextClick();
    QCoreApplication::processEvents();
    painted = counter.count;
    counter.count = 0;
    QCoreApplication::processEvents();
    if (counter.count != 0) state.SkipWithError("the page change left painting undone");
  }
  if (painted == 0) state.SkipWithError("the page change painted nothing");
  if (state.iterations() % 2 == 0 && s.window.form().view().PageNumberText == before) {
    state.SkipWithError("Next did not change the page");
  }
}

void BM_PageChange(benchmark::State& state) { PageChange(state, g_pages, false); }
void BM_PageChangeSameHeight(benchmark::State& state) { PageChange(state, g_samePages, true); }

void BM_Repaint(benchmark::State& state) {
  Shown s(g_pages);
  if (!s.full()) state.SkipWithError("the page does not show ten lines and ten pictures");
  for (auto _ : state) {
    s.window.repaint();
    QCoreApplication::processEvents();
  }
}

}  // namespace

int main(int argc, char** argv) {
  brvbench::Flags flags;
  if (!brvbench::TakeFlags(argc, argv, "[--brv_smoke] ", flags)) return 2;
  g_dir = flags.dir;
  g_smoke = flags.smoke;
  int qargc = 1;
  QApplication app(qargc, argv);
  g_nextHandler = qInstallMessageHandler(DropOffscreenSizeHintWarning);
  brv::InstallFontSubstitutes();
  g_pages = g_dir + "/pages.ini";
  g_samePages = g_dir + "/same.ini";
  if (!MakePages()) {
    std::fprintf(stderr, "cannot write the pages in %s\n", g_dir.c_str());
    return 1;
  }
  int n = static_cast<int>(flags.rest.size());
  benchmark::Initialize(&n, flags.rest.data());
  for (auto* b : {benchmark::RegisterBenchmark("PageChange", BM_PageChange),
                  benchmark::RegisterBenchmark("PageChangeSameHeight", BM_PageChangeSameHeight),
                  benchmark::RegisterBenchmark("Repaint", BM_Repaint)}) {
    b->Unit(benchmark::kMicrosecond);
    if (g_smoke) b->Iterations(1);
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
