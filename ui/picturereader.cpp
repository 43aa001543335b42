#include "picturereader.h"

#include <QFile>
#include <QImageReader>

#include "window.h"

namespace brv {

QImage ReadBitmap(const std::string& path) {
  const QString name = QFile::decodeName(QByteArray::fromStdString(path));
  QFile file(name);
  if (!file.open(QIODevice::ReadOnly)) {
    throw PictureError("The picture file \"" + name.toStdString() + "\" cannot be opened");
  }
  if (file.size() == 0) return QImage();
  QImageReader::setAllocationLimit(kPictureAllocationLimitMB);
  QImageReader reader(&file, "bmp");
  reader.setDecideFormatFromContent(false);
  QImage image = reader.read();
  if (image.isNull()) {
    throw PictureError("The picture file \"" + name.toStdString() + "\" is not a valid bitmap");
  }
  return image;
}

}  // namespace brv
