/*
 * Holds the pixel tools behind the generated images: a seeded number generator, conversion to an
 * indexed image or SVG text, boolean masks, character art and block lettering. Masks are built
 * from art or text, combined into new masks of the same size, and reach an image only through
 * paintMask. Coordinates off the canvas are ignored when reading and writing a mask, so shapes may
 * overlap its edges. Both converters go row by row from the top left, which fixes the order of
 * their colours.
 */
#include "draw.h"

#include <QHash>
#include <QList>
#include <cstring>

namespace brvgen {

// The state must never be 0, since these shifts would then yield 0 for ever; the constructor
// replaces a zero seed by 1. Changing a shift or the order of the steps changes every image drawn
// from the sequence.
std::uint32_t Rng::next() {
  state_ ^= state_ << 13;
  state_ ^= state_ >> 17;
  state_ ^= state_ << 5;
  return state_;
}

// Keeps the upper 24 bits, so the largest result is (2^24 - 1) / 2^24, just below 1.
double Rng::unit() { return double(next() >> 8) / double(1u << 24); }

// Needs lo <= hi: with hi == lo - 1 the divisor would be 0. For range(3, 7) the remainder is 0 to
// 4, giving 3 to 7.
int Rng::range(int lo, int hi) { return lo + int(next() % std::uint32_t(hi - lo + 1)); }

QImage toIndexed(const QImage& image, int paletteSize) {
  // One fixed format makes equal colours compare equal as QRgb; alpha counts as part of the
  // colour.
  const QImage src = image.convertToFormat(QImage::Format_ARGB32);
  QList<QRgb> palette;
  QHash<QRgb, int> index;
  QImage out(src.size(), QImage::Format_Indexed8);
  for (int y = 0; y < src.height(); ++y) {
    for (int x = 0; x < src.width(); ++x) {
      const QRgb c = src.pixel(x, y);
      auto it = index.find(c);
      if (it == index.end()) {
        // Tested only for a colour not seen before, so an image with exactly paletteSize colours
        // still passes.
        if (palette.size() == paletteSize) return {};
        it = index.insert(c, int(palette.size()));
        palette.append(c);
      }
      // The index must fit a byte, so paletteSize may be at most 256.
      out.scanLine(y)[x] = uchar(*it);  // the palette is set once complete
    }
  }
  while (palette.size() < paletteSize) palette.append(palette.isEmpty() ? qRgb(0, 0, 0) : palette.first());
  out.setColorTable(palette);
  return out;
}

QByteArray toSvg(const QImage& image) {
  const QImage src = image.convertToFormat(QImage::Format_ARGB32);
  QList<QRgb> colours;  // in the order they first appear
  QHash<QRgb, QByteArray> paths;
  for (int y = 0; y < src.height(); ++y) {
    for (int x = 0; x < src.width();) {
      const QRgb c = src.pixel(x, y);
      int end = x + 1;
      while (end < src.width() && src.pixel(end, y) == c) ++end;
      // Alpha only decides whether a run is drawn: the fill below carries no opacity, so a
      // half-transparent pixel comes out solid.
      if (qAlpha(c) != 0) {
        if (!paths.contains(c)) colours.append(c);
        // A run is a closed rectangle one pixel high: three pixels from x = 2 in row 5 give "M2
        // 5h3v1h-3z".
        paths[c] += QByteArray("M") + QByteArray::number(x) + ' ' + QByteArray::number(y) + 'h' +
                    QByteArray::number(end - x) + "v1h-" + QByteArray::number(end - x) + 'z';
      }
      x = end;
    }
  }
  const QByteArray w = QByteArray::number(src.width());
  const QByteArray h = QByteArray::number(src.height());
  QByteArray svg =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
      w + "\" height=\"" + h + "\" viewBox=\"0 0 " + w + ' ' + h + "\" shape-rendering=\"crispEdges\">\n";
  // Goes through the list, not the hash, whose order is not fixed, so that the output stays the
  // same on every run.
  for (const QRgb c : colours) {
    // The extra top bit keeps leading zeros: blue 0x0000ff becomes "10000ff", and dropping the
    // first digit leaves "0000ff".
    const QByteArray hex = QByteArray::number((c & 0xFFFFFFu) | 0x1000000u, 16).mid(1);
    svg += "<path fill=\"#" + hex + "\" d=\"" + paths[c] + "\"/>\n";
  }
  return svg + "</svg>\n";
}

void Mask::set(int x, int y, bool on) {
  // Both x limits matter: x == w_ would otherwise land on the first pixel of the next row.
  if (x >= 0 && y >= 0 && x < w_ && y < h_) bits_[std::size_t(y * w_ + x)] = on;
}

Mask Mask::ring() const {
  Mask out(w_, h_);
  for (int y = 0; y < h_; ++y)
    for (int x = 0; x < w_; ++x) {
      if (at(x, y)) continue;
      bool touches = false;
      for (int dy = -1; dy <= 1 && !touches; ++dy)
        for (int dx = -1; dx <= 1 && !touches; ++dx) touches = at(x + dx, y + dy);
      out.set(x, y, touches);
    }
  return out;
}

// Each target pixel fetches its source, so a positive dx moves the shape right. Pixels pushed off
// the edge are lost and uncovered ones are unset.
Mask Mask::shifted(int dx, int dy) const {
  Mask out(w_, h_);
  for (int y = 0; y < h_; ++y)
    for (int x = 0; x < w_; ++x) out.set(x, y, at(x - dx, y - dy));
  return out;
}

// The result has this mask's size; a smaller other counts as unset beyond its edges.
Mask Mask::unite(const Mask& other) const {
  Mask out(w_, h_);
  for (int y = 0; y < h_; ++y)
    for (int x = 0; x < w_; ++x) out.set(x, y, at(x, y) || other.at(x, y));
  return out;
}

Mask Mask::minus(const Mask& other) const {
  Mask out(w_, h_);
  for (int y = 0; y < h_; ++y)
    for (int x = 0; x < w_; ++x) out.set(x, y, at(x, y) && !other.at(x, y));
  return out;
}

Mask Mask::fromArt(std::initializer_list<const char*> rows, int width, int height, int left, int top) {
  Mask out(width, height);
  int y = top;
  for (const char* row : rows) {
    for (int i = 0; row[i] != '\0'; ++i)
      if (row[i] != '.' && row[i] != ' ') out.set(left + i, y);
    ++y;
  }
  return out;
}

void paintMask(QImage& image, const Mask& mask, QRgb colour) {
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (mask.at(x, y)) image.setPixel(x, y, colour);
}

void paintArt(QImage& image, std::initializer_list<const char*> rows,
              std::initializer_list<std::pair<char, QRgb>> legend, int left, int top) {
  int y = top;
  for (const char* row : rows) {
    for (int i = 0; row[i] != '\0'; ++i)
      for (const auto& [ch, colour] : legend)
        if (row[i] == ch && image.valid(left + i, y)) image.setPixel(left + i, y, colour);
    ++y;
  }
}

namespace {

// blockText reads five characters of each row, so no row may be shorter.
struct Letter {
  char ch;
  const char* rows[7];
};

// clang-format off
const Letter letters[] = {
    {'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'B', {"####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."}},
    {'C', {".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."}},
    {'D', {"####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."}},
    {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
    {'G', {".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".####"}},
    {'H', {"#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'I', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "#####"}},
    {'L', {"#....", "#....", "#....", "#....", "#....", "#....", "#####"}},
    {'M', {"#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"}},
    {'N', {"#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#", "#...#"}},
    {'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'P', {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."}},
    {'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
    {'S', {".####", "#....", "#....", ".###.", "....#", "....#", "####."}},
    {'T', {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
    {'U', {"#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'V', {"#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."}},
    {'W', {"#...#", "#...#", "#...#", "#.#.#", "#.#.#", "##.##", "#...#"}},
    {'!', {"..#..", "..#..", "..#..", "..#..", "..#..", ".....", "..#.."}},
};
// clang-format on

const Letter* findLetter(char ch) {
  for (const Letter& l : letters)
    if (l.ch == ch) return &l;
  return nullptr;
}

}  // namespace

int blockTextWidth(const char* text, int scale) {
  const int n = int(std::strlen(text));
  // Six cells for each character less the gap after the last: "BRIVANT" at scale 4 is (6 * 7 - 1)
  // * 4 = 164 pixels.
  return n == 0 ? 0 : (6 * n - 1) * scale;
}

Mask blockText(int width, int height, const char* text, int left, int top, int scale) {
  Mask out(width, height);
  for (int i = 0; text[i] != '\0'; ++i) {
    const Letter* l = findLetter(text[i]);
    if (!l) continue;  // a blank, or a letter we do not draw
    // Counts from the character's position, so a skipped one still takes up its cell and the text
    // keeps the width blockTextWidth gives.
    const int x0 = left + 6 * scale * i;
    for (int r = 0; r < 7; ++r)
      for (int c = 0; c < 5; ++c)
        if (l->rows[r][c] == '#')
          for (int dy = 0; dy < scale; ++dy)
            for (int dx = 0; dx < scale; ++dx) out.set(x0 + c * scale + dx, top + r * scale + dy);
  }
  return out;
}

}  // namespace brvgen
