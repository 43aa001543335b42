#include "picturefacts.h"

#include <fcntl.h>
#include <unistd.h>

#include <QImage>
#include <string_view>

#include "fd.h"
#include "keycolour.h"
#include "picturereader.h"
#include "window.h"

namespace brvcli {

std::string SniffPictureFormat(const std::string& path) {
  // Not blocking: the reader has already refused anything but a file.
  const brv::Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd) return {};
  char head[12] = {};
  const ssize_t got = ::read(fd.get(), head, sizeof head);
  if (got <= 0) return {};
  const std::string_view h(head, static_cast<std::size_t>(got));
  const auto starts = [&](std::string_view magic) { return h.substr(0, magic.size()) == magic; };
  if (starts("\x89PNG\r\n\x1a\n")) return "PNG";
  if (starts("\xFF\xD8\xFF")) return "JPEG";
  if (starts("GIF87a") || starts("GIF89a")) return "GIF";
  if (starts(std::string_view("II*\0", 4)) || starts(std::string_view("MM\0*", 4))) return "TIFF";
  if (starts("RIFF") && h.size() >= 12 && h.substr(8, 4) == "WEBP") return "WebP";
  if (starts(std::string_view("\0\0\1\0", 4))) return "ICO";
  return {};
}

PictureFacts ReadPictureFacts(const std::string& path) {
  PictureFacts facts;
  QImage image;
  try {
    image = brv::ReadBitmap(path);
  } catch (const brv::PictureError& e) {
    facts.error = e.what();
    facts.realFormat = SniffPictureFormat(path);
    return facts;
  }
  facts.width = image.width();
  facts.height = image.height();
  if (image.isNull()) return facts;  // an empty file: a 0 x 0 picture
  facts.keyColour = image.pixel(0, image.height() - 1) & 0xFFFFFFu;
  const QImage keyed = brv::WithKeyColourTransparent(image);
  for (int y = 0; y < keyed.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(keyed.constScanLine(y));
    const bool edgeRow = y == 0 || y == keyed.height() - 1;
    for (int x = 0; x < keyed.width(); ++x) {
      const bool shown = qAlpha(row[x]) != 0;
      facts.shownPixels += shown;
      if (edgeRow || x == 0 || x == keyed.width() - 1) {
        ++facts.borderPixels;
        facts.borderKeyPixels += !shown;
      }
    }
  }
  return facts;
}

}  // namespace brvcli
