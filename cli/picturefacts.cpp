/*
 * Decodes one picture file and measures what its transparent key colour does to it.
 * ReadPictureFacts reads the bitmap, makes the key colour transparent, has FindHolesAndFringe
 * classify the clear and outline pixels, then counts shown and border pixels in a second pass.
 * When the reader throws, only the message and the sniffed format are filled in and the counts
 * stay zero.
 */
#include "picturefacts.h"

#include <fcntl.h>
#include <unistd.h>

#include <QImage>
#include <algorithm>
#include <cmath>
#include <string_view>
#include <utility>
#include <vector>

#include "fd.h"
#include "keycolour.h"
#include "picturereader.h"
#include "window.h"

namespace brvcli {

std::string SniffPictureFormat(const std::string& path) {
  // Not blocking: the reader has already refused anything but a file.
  const brv::Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd) return {};
  // Twelve bytes cover the longest test, WebP's "RIFF", four bytes of anything, then "WEBP". A
  // shorter file just matches fewer tests, since substr clips to what was read.
  char head[12] = {};
  const ssize_t got = ::read(fd.get(), head, sizeof head);
  if (got <= 0) return {};
  const std::string_view h(head, static_cast<std::size_t>(got));
  const auto starts = [&](std::string_view magic) { return h.substr(0, magic.size()) == magic; };
  if (starts("\x89PNG\r\n\x1a\n")) return "PNG";
  if (starts("\xFF\xD8\xFF")) return "JPEG";
  if (starts("GIF87a") || starts("GIF89a")) return "GIF";
  // The length is given because the magic contains a NUL: as a plain literal "MM\0*" would end
  // after "MM" and match far too much.
  if (starts(std::string_view("II*\0", 4)) || starts(std::string_view("MM\0*", 4))) return "TIFF";
  if (starts("RIFF") && h.size() >= 12 && h.substr(8, 4) == "WEBP") return "WebP";
  if (starts(std::string_view("\0\0\1\0", 4))) return "ICO";
  return {};
}

namespace {

// Whether p is a mix of q and the key colour k, as a soft edge between a
// drawing of colour q and the ground is: on the way from q to k, at least a
// tenth of the way, and close to that line.
bool IsMix(QRgb p, QRgb q, QRgb k) {
  const double d[3] = {double(qRed(k) - qRed(q)), double(qGreen(k) - qGreen(q)), double(qBlue(k) - qBlue(q))};
  const double e[3] = {double(qRed(p) - qRed(q)), double(qGreen(p) - qGreen(q)), double(qBlue(p) - qBlue(q))};
  const double length2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
  // This also keeps a zero length out of the division below.
  if (length2 < 48.0 * 48.0) return false;  // too close to the key to tell
  // t is how far p lies along the way from q (0) to k (1). With q black, k white and p grey 128, t
  // is about 0.5 and the distance from the line is 0, well within the allowed 52 or so.
  const double t = (e[0] * d[0] + e[1] * d[1] + e[2] * d[2]) / length2;
  if (t < 0.1 || t >= 1.0) return false;
  double off2 = 0;
  for (int c = 0; c < 3; ++c) off2 += (e[c] - t * d[c]) * (e[c] - t * d[c]);
  const double allowed = 0.1 * std::sqrt(length2) + 8;
  return off2 <= allowed * allowed;
}

// The holes and the soft edges of a picture whose key colour is transparent.
void FindHolesAndFringe(const QImage& keyed, QRgb key, PictureFacts& facts) {
  const int w = keyed.width();
  const int h = keyed.height();
  const auto at = [&](int x, int y) { return reinterpret_cast<const QRgb*>(keyed.constScanLine(y))[x]; };
  const auto clear = [&](int x, int y) { return qAlpha(at(x, y)) == 0; };
  // The ground: clear pixels joined to the edge through clear neighbours.
  std::vector<std::uint8_t> ground(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0);
  std::vector<std::pair<int, int>> todo;
  // A pixel is marked when it is queued, not when it is taken out, so it enters the list at most
  // once. The explicit list replaces recursion, which could run very deep on a large ground.
  const auto reach = [&](int x, int y) {
    if (x < 0 || y < 0 || x >= w || y >= h) return;
    std::uint8_t& g = ground[static_cast<std::size_t>(y) * w + x];
    if (g == 0 && clear(x, y)) {
      g = 1;
      todo.emplace_back(x, y);
    }
  };
  for (int x = 0; x < w; ++x) {
    reach(x, 0);
    reach(x, h - 1);
  }
  for (int y = 0; y < h; ++y) {
    reach(0, y);
    reach(w - 1, y);
  }
  while (!todo.empty()) {
    const auto [x, y] = todo.back();
    todo.pop_back();
    reach(x - 1, y);
    reach(x + 1, y);
    reach(x, y - 1);
    reach(x, y + 1);
  }
  // Outside the picture nothing is ground, so a drawing that touches the picture's edge gets no
  // outline there merely for touching it.
  const auto isGround = [&](int x, int y) {
    return x >= 0 && y >= 0 && x < w && y < h && ground[static_cast<std::size_t>(y) * w + x] != 0;
  };
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      if (clear(x, y)) {
        if (isGround(x, y)) continue;
        // Rows are scanned from the top, so the first hole pixel fixes holeTop for good and
        // holeBottom is simply the latest row; only left and right need min and max.
        if (facts.holePixels++ == 0) {
          facts.holeLeft = facts.holeRight = x;
          facts.holeTop = facts.holeBottom = y;
        }
        facts.holeLeft = std::min(facts.holeLeft, x);
        facts.holeRight = std::max(facts.holeRight, x);
        facts.holeBottom = y;
        continue;
      }
      // The outline counts only the four direct neighbours, while the search for a mix below looks
      // at all eight and stops at the first that fits, so a pixel adds at most one to the fringe.
      if (!isGround(x - 1, y) && !isGround(x + 1, y) && !isGround(x, y - 1) && !isGround(x, y + 1)) continue;
      ++facts.outlinePixels;
      bool mixed = false;
      for (int dy = -1; dy <= 1 && !mixed; ++dy) {
        for (int dx = -1; dx <= 1 && !mixed; ++dx) {
          const int qx = x + dx;
          const int qy = y + dy;
          if ((dx == 0 && dy == 0) || qx < 0 || qy < 0 || qx >= w || qy >= h || clear(qx, qy)) continue;
          mixed = IsMix(at(x, y), at(qx, qy), key);
        }
      }
      facts.fringePixels += mixed;
    }
  }
}

}  // namespace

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
  // The key is taken from the picture before keying, where it still has its own colour. The keyed
  // picture's rows are read as QRgb, which needs 32 bits per pixel.
  FindHolesAndFringe(keyed, image.convertToFormat(QImage::Format_ARGB32).pixel(0, image.height() - 1), facts);
  for (int y = 0; y < keyed.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(keyed.constScanLine(y));
    const bool edgeRow = y == 0 || y == keyed.height() - 1;
    for (int x = 0; x < keyed.width(); ++x) {
      const bool shown = qAlpha(row[x]) != 0;
      facts.shownPixels += shown;
      // One test for all four sides counts a corner once: a 3 x 3 picture has 8 border pixels.
      if (edgeRow || x == 0 || x == keyed.width() - 1) {
        ++facts.borderPixels;
        facts.borderKeyPixels += !shown;
      }
    }
  }
  return facts;
}

}  // namespace brvcli
