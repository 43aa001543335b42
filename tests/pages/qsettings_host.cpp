// A host application written with Qt, keeping its own keys in the shared
// settings file through QSettings, as the integration guide shows:
//
//   qsettings_host FILE write ROUNDS PAUSE_US
//     Each round sets [Host] Counter to its next number and syncs, after
//     checking that its last number is still there. Prints
//     "updates=N lost=N slowest_ms=N failed=N".
//   qsettings_host FILE hold MS
//     Holds QSettings' own lock on FILE (a QLockFile on FILE.lock) for MS
//     milliseconds: prints "held" once it has it and "released" after.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLockFile>
#include <QSettings>
#include <QThread>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc != 5 && argc != 4) {
    std::fprintf(stderr, "usage: qsettings_host FILE write ROUNDS PAUSE_US | FILE hold MS\n");
    return 2;
  }
  const QString file = QString::fromLocal8Bit(argv[1]);
  if (std::strcmp(argv[2], "hold") == 0) {
    QLockFile lock(file + QStringLiteral(".lock"));
    if (!lock.lock()) return 1;
    std::printf("held\n");
    std::fflush(stdout);
    QThread::msleep(std::strtoul(argv[3], nullptr, 10));
    lock.unlock();
    std::printf("released\n");
    return 0;
  }
  if (argc != 5) return 2;
  const long rounds = std::strtol(argv[3], nullptr, 10);
  const unsigned long pause = std::strtoul(argv[4], nullptr, 10);
  long last = 0, lost = 0, failed = 0;
  qint64 slowest = 0;
  for (long i = 0; i < rounds; ++i) {
    QSettings settings(file, QSettings::IniFormat);
    if (settings.value(QStringLiteral("Host/Counter"), 0).toLongLong() != last) ++lost;
    settings.setValue(QStringLiteral("Host/Counter"), static_cast<qlonglong>(last + 1));
    QElapsedTimer timer;
    timer.start();
    settings.sync();
    slowest = std::max(slowest, timer.elapsed());
    if (settings.status() != QSettings::NoError) {
      ++failed;
    } else {
      ++last;
    }
    if (i == 0) {
      std::printf("wrote\n");
      std::fflush(stdout);
    }
    QThread::usleep(pause);
  }
  QSettings settings(file, QSettings::IniFormat);
  if (settings.value(QStringLiteral("Host/Counter"), 0).toLongLong() != last) ++lost;
  std::printf("updates=%ld lost=%ld slowest_ms=%lld failed=%ld\n", last, lost, static_cast<long long>(slowest),
              failed);
  return 0;
}
