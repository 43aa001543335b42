// The printing module: captures the window and hands it to the print system.
// Loaded by the program on the first press of Print.
#include "brvprint.h"

#include <cups/cups.h>

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <exception>
#include <memory>
#include <new>
#include <optional>

#include "printscale.h"

namespace brv {
namespace {

// The print under way is marked by a child of the application, so a press
// during the hand-over can tell.
constexpr const char* kBusyMarker = "brvPrintInProgress";

class BusyMarker {
 public:
  BusyMarker() : marker_(new QObject(qApp)) { marker_->setObjectName(kBusyMarker); }
  ~BusyMarker() { delete marker_; }
  BusyMarker(const BusyMarker&) = delete;
  BusyMarker& operator=(const BusyMarker&) = delete;
  static bool Present() { return qApp->findChild<QObject*>(kBusyMarker, Qt::FindDirectChildrenOnly); }

 private:
  QObject* marker_;
};

QImage CaptureClientArea(QWidget* window) {
  QImage image(window->size(), QImage::Format_RGB32);
  image.fill(Qt::white);
  window->render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
  return image;
}

// Renders the page as a PDF laid out for the printer: its default paper,
// the image at the printable area's top-left corner.
bool RenderPage(QPrinter& printer, const QImage& image, const QString& file) {
  // Writing to a file switches to the PDF engine, which has margins of its
  // own; keep the printer's, so the printable area stays the device's.
  const QPageLayout layout = printer.pageLayout();
  printer.setOutputFileName(file);
  printer.setPageLayout(layout);
  QPainter painter;
  if (!painter.begin(&printer)) return false;
  const PrintSize size = PrintedSize(image.width(), image.height(), printer.width(), printer.height());
  painter.drawImage(QRect(0, 0, size.Width, size.Height), image);
  painter.end();
  return true;
}

// Qt names an instance of a destination "queue/instance"; the print system
// takes the two apart.
struct DestName {
  QByteArray queue;
  QByteArray instance;
  explicit DestName(const QString& printerName)
      : queue(printerName.section(QLatin1Char('/'), 0, 0).toLocal8Bit()),
        instance(printerName.section(QLatin1Char('/'), 1).toLocal8Bit()) {}
  cups_dest_t* Get() const {
    return cupsGetNamedDest(CUPS_HTTP_DEFAULT, queue.constData(),
                            instance.isEmpty() ? nullptr : instance.constData());
  }
};

// Sends the file as one job with an empty name and the destination's
// default options. False when the destination refuses to open a job; once
// it is open, failures go unreported, but the job is always ended.
bool SendJob(const QString& printerName, const QString& file) {
  const DestName dest(printerName);
  const char* name = dest.queue.constData();
  int optionCount = 0;
  cups_option_t* options = nullptr;
  if (cups_dest_t* found = dest.Get()) {
    for (int i = 0; i < found->num_options; ++i)
      optionCount = cupsAddOption(found->options[i].name, found->options[i].value, optionCount, &options);
    cupsFreeDests(1, found);
  }
  const int job = cupsCreateJob(CUPS_HTTP_DEFAULT, name, "", optionCount, options);
  if (job == 0) {
    cupsFreeOptions(optionCount, options);
    return false;
  }
  QFile pdf(file);
  if (pdf.open(QIODevice::ReadOnly) &&
      cupsStartDocument(CUPS_HTTP_DEFAULT, name, job, "", CUPS_FORMAT_PDF, 1) == HTTP_STATUS_CONTINUE) {
    while (!pdf.atEnd()) {
      const QByteArray chunk = pdf.read(64 * 1024);
      if (chunk.isEmpty() || cupsWriteRequestData(CUPS_HTTP_DEFAULT, chunk.constData(),
                                                  static_cast<size_t>(chunk.size())) != HTTP_STATUS_CONTINUE)
        break;
    }
    cupsFinishDocument(CUPS_HTTP_DEFAULT, name);
  } else {
    // A job that never got its document would wait on the server.
    cupsCancelJob2(CUPS_HTTP_DEFAULT, name, job, 0);
  }
  cupsFreeOptions(optionCount, options);
  return true;
}

// The resolution the destination prints at by default, 0 when it names none.
int DefaultResolution(const QString& printerName) {
  cups_dest_t* dest = DestName(printerName).Get();
  if (!dest) return 0;
  int dpi = 0;
  if (cups_dinfo_t* info = cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest)) {
    if (ipp_attribute_t* attr = cupsFindDestDefault(CUPS_HTTP_DEFAULT, dest, info, "printer-resolution")) {
      int yres = 0;
      ipp_res_t units = IPP_RES_PER_INCH;
      const int xres = ippGetResolution(attr, 0, &yres, &units);
      if (units == IPP_RES_PER_INCH) dpi = xres;
    }
    cupsFreeDestInfo(info);
  }
  cupsFreeDests(1, dest);
  return dpi;
}

// Workers that have not ended yet, abandoned ones included.
std::atomic<int> runningWorkers{0};

// One hand-over, shared by the press that started it and its worker: the
// press may stop waiting for it, the worker always runs to its end.
struct HandOverJob {
  explicit HandOverJob(QImage captured) : image(std::move(captured)) {}
  enum Stage { kLookingUp, kReached, kAbandoned };
  const QImage image;
  std::atomic<int> stage{kLookingUp};
  std::optional<PrintStatus> failure;  // set by the worker before it ends
};

// Everything that talks to the print system. Runs on a worker thread;
// returns why the job could not be opened. An abandoned hand-over sends
// nothing once it has found the printer.
std::optional<PrintStatus> HandOver(HandOverJob& job) {
  const QPrinterInfo info = QPrinterInfo::defaultPrinter();
  if (info.isNull()) return PrintStatus::NoDefaultPrinter;
  QTemporaryDir dir;
  if (!dir.isValid()) return PrintStatus::PrinterNotValid;
  const QString file = dir.filePath("page.pdf");
  QPrinter printer(info, QPrinter::HighResolution);
  // A printer made from its name starts at A4; follow the queue's paper.
  printer.setPageSize(info.defaultPageSize());
  // Qt picks the highest resolution; the driver's default is the one to use.
  if (const int dpi = DefaultResolution(info.printerName()); dpi > 0) printer.setResolution(dpi);
  int lookingUp = HandOverJob::kLookingUp;
  if (!job.stage.compare_exchange_strong(lookingUp, HandOverJob::kReached)) return std::nullopt;
  printer.setDocName(QString());
  if (!RenderPage(printer, job.image, file)) return PrintStatus::PrinterNotValid;
  if (job.stage == HandOverJob::kAbandoned) return std::nullopt;
  if (!SendJob(info.printerName(), file)) return PrintStatus::PrinterNotValid;
  return std::nullopt;
}

// Errors on the worker thread come back as a status too.
std::optional<PrintStatus> HandOverCaught(HandOverJob& job) noexcept {
  try {
    return HandOver(job);
  } catch (const std::bad_alloc&) {
    return PrintStatus::OutOfMemory;
  } catch (...) {
    return PrintStatus::PrinterNotValid;
  }
}

PrintStatus PrintWindow(QWidget* window, int reachTimeoutMs) {
  if (BusyMarker::Present()) return PrintStatus::InProgress;
  BusyMarker busy;
  auto job = std::make_shared<HandOverJob>(CaptureClientArea(window));
  // No memory for the image: say so rather than print a blank page. No job
  // has been opened yet.
  if (job->image.isNull() && !window->size().isEmpty()) return PrintStatus::OutOfMemory;
  QThread* worker = QThread::create([job] {
    job->failure = HandOverCaught(*job);
    --runningWorkers;
  });
  // The worker may outlive this press, so it goes when it ends.
  QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);

  enum class Woken { Otherwise, Finished, Deadline } woken = Woken::Otherwise;
  QEventLoop loop;
  QTimer deadline;
  deadline.setSingleShot(true);
  QObject::connect(worker, &QThread::finished, &loop, [&] {
    woken = Woken::Finished;
    loop.quit();
  });
  QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
    woken = Woken::Deadline;
    loop.quit();
  });
  ++runningWorkers;
  worker->start();
  deadline.start(reachTimeoutMs);
  for (;;) {
    woken = Woken::Otherwise;
    loop.exec();
    switch (woken) {
      case Woken::Finished:
        return job->failure.value_or(PrintStatus::Printed);
      case Woken::Deadline: {
        int lookingUp = HandOverJob::kLookingUp;
        if (job->stage.compare_exchange_strong(lookingUp, HandOverJob::kAbandoned))
          return PrintStatus::NoDefaultPrinter;
        break;  // the server answered in time: wait for the job to be handed over
      }
      case Woken::Otherwise:
        // The application is quitting: the program ends without waiting.
        job->stage = HandOverJob::kAbandoned;
        return PrintStatus::Abandoned;
    }
  }
}

}  // namespace
}  // namespace brv

int brvPrintWindowV2(QWidget* window, int reachTimeoutMs) noexcept {
  try {
    return static_cast<int>(brv::PrintWindow(window, reachTimeoutMs));
  } catch (const std::bad_alloc&) {
    return static_cast<int>(brv::PrintStatus::OutOfMemory);
  } catch (...) {
    return static_cast<int>(brv::PrintStatus::PrinterNotValid);
  }
}

int brvPrintPendingV1() noexcept { return brv::runningWorkers.load() > 0 ? 1 : 0; }
