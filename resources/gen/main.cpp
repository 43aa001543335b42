// brvgen: draws the built-in images (brvgen OUTDIR) or the sample page
// bitmaps (brvgen --samples OUTDIR) anew, byte for byte the same every run.
#include "draw.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>

int main(int argc, char** argv)
{
    bool samples = false;
    QString outDir;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg == QLatin1String("--samples"))
            samples = true;
        else if (outDir.isEmpty())
            outDir = arg;
        else
            outDir.clear(), i = argc; // more than one folder: report usage below
    }
    if (outDir.isEmpty()) {
        std::fprintf(stderr, "usage: brvgen [--samples] OUTDIR\n");
        return 2;
    }

    const auto outputs = samples ? brvgen::sampleImages() : brvgen::builtinImages();
    const QDir dir(outDir);
    for (const brvgen::Output& out : outputs) {
        const QString path = dir.filePath(out.path);
        if (out.image.isNull() || !QDir().mkpath(QFileInfo(path).path()) ||
            !out.image.save(path, out.format)) {
            std::fprintf(stderr, "brvgen: cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
