// brvgen: draws the built-in images (brvgen OUTDIR), the sample page bitmaps
// (brvgen --samples OUTDIR) or the desktop icons (brvgen --icons OUTDIR)
// anew, byte for byte the same every run.
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <cstdio>

#include "draw.h"

// Written beside and renamed into place, so that whatever stands there is
// replaced, never written into: a FIFO would take the writing for ever.
static bool write(const brvgen::Output& out, const QString& path) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  if (qstrcmp(out.format, "SVG") != 0) {
    if (!out.image.save(&file, out.format)) return false;
  } else {
    const QByteArray svg = brvgen::toSvg(out.image);
    if (file.write(svg) != svg.size()) return false;
  }
  return file.commit();
}

int main(int argc, char** argv) {
  enum { builtin, samples, icons } kind = builtin;
  QString outDir;
  bool usage = false;
  for (int i = 1; i < argc; ++i) {
    const QString arg = QString::fromLocal8Bit(argv[i]);
    if (arg == QLatin1String("--samples"))
      kind = samples;
    else if (arg == QLatin1String("--icons"))
      kind = icons;
    else if (outDir.isEmpty())
      outDir = arg;
    else
      usage = true;  // more than one folder
  }
  if (usage || outDir.isEmpty()) {
    std::fprintf(stderr, "usage: brvgen [--samples|--icons] OUTDIR\n");
    return 2;
  }

  const auto outputs = kind == samples ? brvgen::sampleImages()
                       : kind == icons ? brvgen::iconImages()
                                       : brvgen::builtinImages();
  const QDir dir(outDir);
  for (const brvgen::Output& out : outputs) {
    const QString path = dir.filePath(out.path);
    if (out.image.isNull() || !QDir().mkpath(QFileInfo(path).path()) || !write(out, path)) {
      std::fprintf(stderr, "brvgen: cannot write %s\n", qPrintable(path));
      return 1;
    }
  }
  return 0;
}
