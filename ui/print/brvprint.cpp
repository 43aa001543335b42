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
#include <QWidget>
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
  window->render(&image, QPoint(), QRegion(),
                 QWidget::DrawWindowBackground | QWidget::DrawChildren);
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
      cupsStartDocument(CUPS_HTTP_DEFAULT, name, job, "", CUPS_FORMAT_PDF, 1) ==
          HTTP_STATUS_CONTINUE) {
    while (!pdf.atEnd()) {
      const QByteArray chunk = pdf.read(64 * 1024);
      if (chunk.isEmpty() ||
          cupsWriteRequestData(CUPS_HTTP_DEFAULT, chunk.constData(), static_cast<size_t>(chunk.size())) !=
              HTTP_STATUS_CONTINUE)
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

// Everything that talks to the print system. Runs on a worker thread;
// returns why the job could not be opened.
std::optional<PrintStatus> HandOver(const QImage& image) {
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
  printer.setDocName(QString());
  if (!RenderPage(printer, image, file)) return PrintStatus::PrinterNotValid;
  if (!SendJob(info.printerName(), file)) return PrintStatus::PrinterNotValid;
  return std::nullopt;
}

// Errors on the worker thread come back as a status too.
std::optional<PrintStatus> HandOverCaught(const QImage& image) noexcept {
  try {
    return HandOver(image);
  } catch (const std::bad_alloc&) {
    return PrintStatus::OutOfMemory;
  } catch (...) {
    return PrintStatus::PrinterNotValid;
  }
}

PrintStatus PrintWindow(QWidget* window) {
  if (BusyMarker::Present()) return PrintStatus::InProgress;
  BusyMarker busy;
  const QImage image = CaptureClientArea(window);
  // No memory for the image: say so rather than print a blank page. No job
  // has been opened yet.
  if (image.isNull() && !window->size().isEmpty()) return PrintStatus::OutOfMemory;
  std::optional<PrintStatus> failure;
  std::unique_ptr<QThread> worker(QThread::create([&] { failure = HandOverCaught(image); }));
  QEventLoop loop;
  QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
  worker->start();
  loop.exec();
  worker->wait();
  return failure.value_or(PrintStatus::Printed);
}

}  // namespace
}  // namespace brv

int brvPrintWindowV1(QWidget* window) noexcept {
  try {
    return static_cast<int>(brv::PrintWindow(window));
  } catch (const std::bad_alloc&) {
    return static_cast<int>(brv::PrintStatus::OutOfMemory);
  } catch (...) {
    return static_cast<int>(brv::PrintStatus::PrinterNotValid);
  }
}
