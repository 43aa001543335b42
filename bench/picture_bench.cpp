// Large pictures on a page, against what the toolkit itself takes to read
// the same files, make them ready to draw and draw them once.
//
// One measure per process, so that the peak memory it prints is its own:
//   --brv_make=W,H,BITS  writes the pictures (big1.bmp ... big10.bmp of
//                        W x H pixels at BITS per pixel, 24 or 8; tiny
//                        ones of 4 x 4) and the page files, then ends
//   --brv_set=big|tiny --brv_count=N
//                        which pictures are shown (default big, 1)
//   --brv_floor          the toolkit's floor instead of the window: each
//                        file read with Qt's reader, made a pixmap and drawn
//                        once into a target of what the window shows of it
// The window shows page 1 (one tiny picture of its own) first; what is timed
// is Next to page 2, which holds the N pictures, with all its painting.
// Printed: ms=TIME hwm_kb=PEAK (VmHWM at the end).
//
// Flags of our own also: --brv_dir=DIR (where the files are), --brv_smoke
// (accepted for the build's test run; the sizes come from --brv_make).

#include <QApplication>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>
#include <QString>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "benchflags.h"
#include "brvhlp.h"
#include "fonts.h"

namespace {

constexpr int kMost = brv::kPageItems;
constexpr int kShownWidth = 549;  // the window's width, all a picture can show of itself

std::string g_dir;

std::string Picture(const std::string& set, int i) { return g_dir + "/" + set + std::to_string(i) + ".bmp"; }
std::string Pages(const std::string& set, int count) {
  return g_dir + "/" + set + std::to_string(count) + ".ini";
}

// A picture with something of every kind in it: a frame and a grid of the
// key colour (white) around blocks of changing colours, different in each
// file.
QImage Drawn(int width, int height, int bits, int seed) {
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < width; ++x) {
      const bool key = x == 0 || y == 0 || x == width - 1 || y == height - 1 || x % 64 == 0 || y % 64 == 0;
      row[x] = key ? qRgb(255, 255, 255) : qRgb((x + seed * 40) & 0xFF, y & 0xFF, ((x ^ y) + seed) & 0x7F);
    }
  }
  // Qt writes an opaque image with 24 bits a pixel, a paletted one with 8.
  return bits == 8 ? image.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither) : image;
}

bool Make(const std::string& size) {
  int w = 0, h = 0, bits = 0;
  if (std::sscanf(size.c_str(), "%d,%d,%d", &w, &h, &bits) != 3 || w <= 0 || h <= 0) return false;
  if (bits != 24 && bits != 8) return false;
  for (int i = 0; i <= kMost; ++i) {
    if (i > 0 && !Drawn(w, h, bits, i).save(QString::fromStdString(Picture("big", i)), "BMP")) return false;
    if (!Drawn(4, 4, bits, i).save(QString::fromStdString(Picture("tiny", i)), "BMP")) return false;
  }
  for (const char* set : {"big", "tiny"}) {
    for (int count = 1; count <= kMost; ++count) {
      std::ofstream out(Pages(set, count), std::ios::binary);
      out << "[P1]\nTitle=Start\nNext=2\nL1=The first page\nB1=" << Picture("tiny", 0)
          << "\n[P2]\nTitle=Pictures\nBack=1\n";
      for (int i = 1; i <= count; ++i) out << "B" << i << "=" << Picture(set, i) << "\n";
      if (!out) return false;
    }
  }
  return true;
}

long PeakKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return -1;
}

double Ms(std::chrono::steady_clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

QPixmap FloorPixmap(const std::string& path) {
  QImageReader reader(QString::fromStdString(path), "bmp");
  reader.setAutoDetectImageFormat(false);
  return QPixmap::fromImage(reader.read());
}

int Floor(const std::string& set, int count) {
  FloorPixmap(Picture("tiny", 0));  // as the window has shown its first page
  std::vector<QPixmap> kept;        // as the window keeps them
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 1; i <= count; ++i) {
    QPixmap pixmap = FloorPixmap(Picture(set, i));
    if (pixmap.isNull()) {
      std::fprintf(stderr, "%s does not read\n", Picture(set, i).c_str());
      return 1;
    }
    QImage target(std::min(pixmap.width(), kShownWidth), pixmap.height(), QImage::Format_ARGB32_Premultiplied);
    QPainter(&target).drawPixmap(0, 0, pixmap);
    kept.push_back(std::move(pixmap));
  }
  const auto t1 = std::chrono::steady_clock::now();
  std::printf("ms=%.3f hwm_kb=%ld\n", Ms(t1 - t0), PeakKb());
  return 0;
}

int Window(const std::string& set, int count) {
  brv::TfrmHelp window({"1", Pages(set, count)});
  window.show();
  QCoreApplication::processEvents();
  const auto t0 = std::chrono::steady_clock::now();
  window.NextClick();
  QCoreApplication::processEvents();
  const auto t1 = std::chrono::steady_clock::now();
  const brv::PageView& view = window.form().view();
  for (int i = 0; i < count; ++i) {
    if (!view.Pictures[static_cast<std::size_t>(i)].Visible) {
      std::fprintf(stderr, "picture %d of page 2 is not shown\n", i + 1);
      return 1;
    }
  }
  std::printf("ms=%.3f hwm_kb=%ld\n", Ms(t1 - t0), PeakKb());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  brvbench::Flags flags;
  std::string make, set = "big";
  int count = 1;
  bool floor = false;
  const auto own = [&](const std::string& arg) {
    if (arg.rfind("--brv_make=", 0) == 0) {
      make = arg.substr(11);
    } else if (arg.rfind("--brv_set=", 0) == 0) {
      set = arg.substr(10);
    } else if (arg.rfind("--brv_count=", 0) == 0) {
      count = std::atoi(arg.c_str() + 12);
    } else if (arg == "--brv_floor") {
      floor = true;
    } else {
      return false;
    }
    return true;
  };
  if (!brvbench::TakeFlags(argc, argv, "[--brv_make=W,H,BITS | --brv_set=big|tiny --brv_count=N [--brv_floor]] ",
                           flags, own)) {
    return 2;
  }
  g_dir = flags.dir;
  if ((set != "big" && set != "tiny") || count < 1 || count > kMost) {
    std::fprintf(stderr, "--brv_set is big or tiny, --brv_count 1 to %d\n", kMost);
    return 2;
  }
  int qargc = 1;
  QApplication app(qargc, argv);
  if (!make.empty()) {
    if (Make(make)) return 0;
    std::fprintf(stderr, "cannot make the pictures (%s) in %s\n", make.c_str(), g_dir.c_str());
    return 1;
  }
  brv::InstallFontSubstitutes();
  return floor ? Floor(set, count) : Window(set, count);
}
