#include "picturereader.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QtEndian>
#include <cstring>

namespace brv {
namespace {

constexpr qsizetype kFileHeader = 14;
constexpr quint32 kInfoHeader = 40;
constexpr quint32 kBitFields = 3;

void Put32(QByteArray& bytes, qsizetype at, quint32 v) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Qt's reader refuses the 52- and 56-byte information headers, which are the
// 40-byte one followed by the colour masks. Given as the 40-byte header, with
// the three masks after it only when the pixels use them, they read the same.
QByteArray WithPlainInfoHeader(const QByteArray& file, const BitmapHeader& header) {
  const qsizetype masks = header.Compression == kBitFields ? 12 : 0;
  const qsizetype dropped = static_cast<qsizetype>(header.InfoSize) - kInfoHeader - masks;
  QByteArray out = file.left(kFileHeader + kInfoHeader + masks);
  out += file.mid(kFileHeader + header.InfoSize);
  quint32 offset = 0;
  std::memcpy(&offset, file.constData() + 10, 4);
  offset = qFromLittleEndian(offset);
  if (offset >= kFileHeader + header.InfoSize) Put32(out, 10, offset - static_cast<quint32>(dropped));
  Put32(out, kFileHeader, kInfoHeader);
  return out;
}

}  // namespace

QImage ReadBitmap(const std::string& path) {
  const PictureFile file(path);
  if (file.empty()) return QImage();
  const BitmapHeader& header = file.header();

  QFile device;
  // Reading the header may have moved the position (Windows moves it).
  if (!device.open(file.fd(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle) || !device.seek(0)) {
    throw file.cannotOpen();
  }
  QBuffer rewritten;
  QIODevice* source = &device;
  if (header.InfoSize == 52 || header.InfoSize == 56) {
    const auto used = static_cast<qint64>(header.PixelStart + header.PixelBytes);
    rewritten.setData(WithPlainInfoHeader(device.read(used), header));
    rewritten.open(QIODevice::ReadOnly);
    source = &rewritten;
  }

  QImageReader::setAllocationLimit(kPictureAllocationLimitMB);
  QImageReader reader(source, "bmp");
  reader.setDecideFormatFromContent(false);
  reader.setAutoDetectImageFormat(false);  // no image plugin is asked (see OwnPixmap)
  QImage image;
  if (header.Compression == 1 || header.Compression == 2) {
    // Run-length data need not cover every pixel, and Qt leaves the rest as
    // it found it: it finds colour 0.
    image = QImage(header.Width, header.Height, QImage::Format_Indexed8);
    image.fill(0);
  }
  if (!reader.read(&image) || image.isNull()) throw file.invalid();
  return image;
}

}  // namespace brv
