// The window's own images: paper texture, button faces, glyphs, program
// icon and hand pointer.
#include <QColor>
#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "draw.h"

namespace brvgen {
namespace {

constexpr QRgb frameColour = qRgb(16, 16, 16);
constexpr QRgb olive = qRgb(128, 128, 0);
constexpr QRgb grey = qRgb(128, 128, 128);
constexpr QRgb silver = qRgb(192, 192, 192);
constexpr QRgb white = qRgb(255, 255, 255);
constexpr QRgb black = qRgb(0, 0, 0);
constexpr QRgb cyan = qRgb(0, 255, 255);
constexpr QRgb red = qRgb(255, 0, 0);
constexpr QRgb blue = qRgb(0, 0, 255);
constexpr QRgb navy = qRgb(0, 0, 128);
constexpr QRgb yellow = qRgb(255, 255, 0);
constexpr QRgb magenta = qRgb(255, 0, 255);
constexpr QRgb clear = qRgba(0, 0, 0, 0);

// Paper: a soft mottled ground with a criss-cross of fine scratches. Every
// feature wraps around the edges, so copies of the tile meet without a seam.
QImage paper() {
  constexpr int size = 200;
  constexpr double twoPi = 2.0 * std::numbers::pi;
  Rng rng(0x5eed0001u);

  std::vector<double> dark(size * size, 0.0);
  auto mark = [&](double fx, double fy, double d) {
    const int x = ((int(std::floor(fx)) % size) + size) % size;
    const int y = ((int(std::floor(fy)) % size) + size) % size;
    double& cell = dark[std::size_t(y * size + x)];
    cell = std::max(cell, d);
  };

  // Scratches in two families of directions, about 45 degrees either way.
  for (int i = 0; i < 140; ++i) {
    const double x0 = rng.unit() * size;
    const double y0 = rng.unit() * size;
    const double base = (i % 2 == 0) ? 0.25 : 0.75;
    const double angle = (base + (rng.unit() - 0.5) * 0.12) * std::numbers::pi;
    const double length = 15.0 + rng.unit() * 90.0;
    const double depth = 0.12 + rng.unit() * 0.22;
    const double dx = std::cos(angle);
    const double dy = std::sin(angle);
    for (double t = 0.0; t < length; t += 0.4) {
      // Scratches fade in and out at their ends.
      const double fade = std::min(1.0, std::min(t, length - t) / 6.0);
      mark(x0 + dx * t, y0 + dy * t, depth * fade);
    }
  }

  // Low-frequency mottling from waves whose periods divide the tile.
  struct Wave {
    int kx, ky;
    double amplitude, phase;
  };
  std::array<Wave, 5> waves{};
  for (Wave& w : waves) {
    w.kx = rng.range(-2, 2);
    w.ky = rng.range(1, 2);
    w.amplitude = 0.008 + rng.unit() * 0.014;
    w.phase = rng.unit() * twoPi;
  }

  // Eight greys from 196 to 255, chosen with a 4 x 4 ordered dither (the
  // tile size is a multiple of 4, so the dither pattern tiles as well).
  // Brightness from `darkest` up maps onto the eight levels: the ground falls
  // on the light ones, only the deepest scratches reach the darkest.
  static constexpr int bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  constexpr int levels = 8;
  constexpr double darkest = 0.36;
  constexpr double span = 0.50;
  std::array<bool, levels> used{};
  QImage img(size, size, QImage::Format_RGB32);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      double v = 0.80;
      for (const Wave& w : waves) v += w.amplitude * std::sin(twoPi * (w.kx * x + w.ky * y) / size + w.phase);
      v += (rng.unit() - 0.5) * 0.10;  // grain
      v -= dark[std::size_t(y * size + x)];
      const double threshold = (bayer[y % 4][x % 4] + 0.5) / 16.0;
      const double scaled = (v - darkest) / span * (levels - 1);
      const int level = std::clamp(int(std::floor(scaled + threshold)), 0, levels - 1);
      used[std::size_t(level)] = true;
      const int g = 196 + (level * 59 + 3) / 7;
      img.setPixel(x, y, qRgb(g, g, g));
    }
  }
  // The texture is defined by its eight greys: a drawing that misses one
  // is not the paper.
  if (std::find(used.begin(), used.end(), false) != used.end()) return {};
  return toIndexed(img, 256);
}

// Button faces: a one-pixel frame in the corner colour around the face.
void frame(QImage& img) {
  for (int x = 0; x < img.width(); ++x) {
    img.setPixel(x, 0, frameColour);
    img.setPixel(x, img.height() - 1, frameColour);
  }
  for (int y = 0; y < img.height(); ++y) {
    img.setPixel(0, y, frameColour);
    img.setPixel(img.width() - 1, y, frameColour);
  }
}

// Fills the inside of the face (within `inset` of the edge) with a vertical
// gradient from top to bottom.
void gradient(QImage& img, int inset, QColor top, QColor bottom) {
  const int y0 = inset;
  const int y1 = img.height() - 1 - inset;
  for (int y = y0; y <= y1; ++y) {
    const double t = y1 == y0 ? 0.0 : double(y - y0) / double(y1 - y0);
    auto mix = [t](int a, int b) { return int(std::lround(a + (b - a) * t)); };
    const QRgb c =
        qRgb(mix(top.red(), bottom.red()), mix(top.green(), bottom.green()), mix(top.blue(), bottom.blue()));
    for (int x = inset; x < img.width() - inset; ++x) img.setPixel(x, y, c);
  }
}

// Draws the edge at distance `inset` from the border: one colour along the
// top and left, another along the bottom and right.
void edge(QImage& img, int inset, QRgb topLeft, QRgb bottomRight) {
  const int r = img.width() - 1 - inset;
  const int b = img.height() - 1 - inset;
  for (int x = inset; x <= r; ++x) {
    img.setPixel(x, inset, topLeft);
    img.setPixel(x, b, bottomRight);
  }
  for (int y = inset; y <= b; ++y) {
    img.setPixel(inset, y, topLeft);
    img.setPixel(r, y, bottomRight);
  }
  img.setPixel(r, inset, bottomRight);
  img.setPixel(inset, b, bottomRight);
}

// Held: a mint-green face sunk into the frame (shadow along the top and left).
QImage faceHeld() {
  QImage img(67, 35, QImage::Format_RGB32);
  gradient(img, 1, QColor(80, 168, 128), QColor(54, 138, 100));
  edge(img, 1, qRgb(24, 56, 42), qRgb(120, 200, 160));
  edge(img, 2, qRgb(44, 104, 78), qRgb(96, 184, 144));
  frame(img);
  return toIndexed(img, 256);
}

// Up: a dark charcoal face raised out of the frame (light upper-left edge).
QImage faceUp() {
  QImage img(67, 35, QImage::Format_RGB32);
  gradient(img, 1, QColor(70, 72, 76), QColor(44, 45, 48));
  edge(img, 1, qRgb(176, 178, 182), qRgb(24, 24, 26));
  edge(img, 2, qRgb(112, 114, 118), qRgb(34, 34, 36));
  frame(img);
  return toIndexed(img, 256);
}

// A right-pointing triangle of the given width, `top` and `bottom` being its
// base rows, starting at column x0.
Mask triangle(int w, int h, int x0, int width, int top, int bottom) {
  Mask m(w, h);
  const double centre = (top + bottom) / 2.0;
  const double half = (bottom - top + 1) / 2.0;
  for (int c = 0; c < width; ++c) {
    const double reach = half * (1.0 - double(c) / width);
    for (int y = top; y <= bottom; ++y)
      if (std::abs(y + 0.5 - (centre + 0.5)) < reach) m.set(x0 + c, y);
  }
  return m;
}

// The double arrow in two 17 x 16 halves: normal and disabled.
QImage arrows(bool pointLeft) {
  constexpr int w = 17;
  constexpr int h = 16;
  const Mask shape = triangle(w, h, 2, 7, 2, 13).unite(triangle(w, h, 8, 7, 2, 13));
  Mask inside(w, h);  // the shape without its one-pixel border
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      inside.set(x, y,
                 shape.at(x, y) && shape.at(x - 1, y) && shape.at(x + 1, y) && shape.at(x, y - 1) &&
                     shape.at(x, y + 1));
  const Mask border = shape.minus(inside);

  QImage normal(w, h, QImage::Format_RGB32);
  normal.fill(olive);
  paintMask(normal, inside, cyan);
  paintMask(normal, border, grey);

  QImage disabled(w, h, QImage::Format_RGB32);
  disabled.fill(olive);
  // Embossed outline: grey edge with a white edge below and right of it.
  paintMask(disabled, border.shifted(1, 1).minus(shape), white);
  paintMask(disabled, border, grey);

  QImage img(2 * w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int sx = pointLeft ? w - 1 - x : x;
      img.setPixel(x, y, normal.pixel(sx, y));
      img.setPixel(w + x, y, disabled.pixel(sx, y));
    }
  return toIndexed(img, 16);
}

// A red diagonal cross with a grey shadow, on white.
QImage closeGlyph() {
  constexpr int n = 20;
  Mask cross(n, n);
  for (int y = 4; y <= 15; ++y)
    for (int x = 4; x <= 15; ++x)
      if (std::abs(x - y) <= 1 || std::abs(x + y - 19) <= 1) cross.set(x, y);
  QImage img(n, n, QImage::Format_RGB32);
  img.fill(white);
  paintMask(img, cross.shifted(1, 1), grey);
  paintMask(img, cross, red);
  return toIndexed(img, 16);
}

// A printer: grey body, white sheet with blue lines, red lamp, on magenta.
QImage printGlyph() {
  QImage img(18, 18, QImage::Format_RGB32);
  img.fill(magenta);
  // clang-format off
    paintArt(img, {
        "....kkkkkkkkk.....",
        "....kwwwwwwwk.....",
        "....kwbbbbbwk.....",
        "....kwwwwwwwk.....",
        "....kwbbbbwwk.....",
        "....kwwwwwwwk.....",
        "..kkkkkkkkkkkkkk..",
        ".kwsssssssssssssk.",
        ".ksssssssssssrrsk.",
        ".kssssssssssssssk.",
        ".ksskkkkkkkkkkssk.",
        ".kddddddddddddddk.",
        ".kddddddddddddddk.",
        "..kkkkkkkkkkkkkk..",
    }, {{'k', black}, {'w', white}, {'b', blue}, {'s', silver}, {'d', grey}, {'r', red}}, 0, 2);
  // clang-format on
  return toIndexed(img, 16);
}

// The mask grown by `by` pixels in every direction (8-neighbourhood).
Mask grown(const Mask& mask, int by) {
  Mask out = mask;
  for (int i = 0; i < by; ++i) out = out.unite(out.ring());
  return out;
}

// The program icon: a yellow "B" outlined in blue and navy, with a grey drop
// shadow, on a transparent ground, drawn on a 16 x 16 grid of `scale` pixel
// cells: 1 gives 16 x 16, 2 gives 32 x 32, 8 gives 128 x 128.
QImage icon(int scale) {
  const int n = 16 * scale;
  // clang-format off
    const Mask small = Mask::fromArt({
        "................",
        "................",
        "...######.......",
        "...#######......",
        "...##...##......",
        "...##...##......",
        "...##...##......",
        "...######.......",
        "...#######......",
        "...##....##.....",
        "...##....##.....",
        "...##....##.....",
        "...########.....",
        "...#######......",
    }, 16, 16, 0, 0);
  // clang-format on
  Mask fill(n, n);
  const int shift = scale - 1;  // centres the larger icons
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) fill.set(x + shift, y, small.at(x / scale, y / scale));

  QImage img(n, n, QImage::Format_ARGB32);
  img.fill(clear);
  if (scale == 1) {
    // One ring: blue where the letter lies below or right of it, navy elsewhere.
    const Mask inner = fill.ring();
    Mask lit(n, n);
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x)
        lit.set(x, y,
                inner.at(x, y) && (fill.at(x + 1, y + 1) || fill.at(x + 1, y) || fill.at(x, y + 1)) &&
                    !fill.at(x - 1, y) && !fill.at(x, y - 1));
    paintMask(img, fill.unite(inner).shifted(1, 1), grey);
    paintMask(img, inner, navy);
    paintMask(img, lit, blue);
  } else {
    // Two rings, each half a cell wide: blue next to the letter, navy outside it.
    const int width = scale / 2;
    const Mask withInner = grown(fill, width);
    const Mask whole = grown(withInner, width);
    paintMask(img, whole.shifted(scale, scale), grey);
    paintMask(img, whole.minus(withInner), navy);
    paintMask(img, withInner.minus(fill), blue);
  }
  paintMask(img, fill, yellow);
  return toIndexed(img, 16);
}

// The hand pointer: white hand, black outline, index finger up with its tip
// at column 6, row 16 (the hot spot).
QImage hand() {
  QImage img(32, 32, QImage::Format_ARGB32);
  img.fill(clear);
  // clang-format off
    paintArt(img, {
        "......kk",
        ".....kwwk",
        ".....kwwk",
        ".....kwwk",
        ".....kwwkkk",
        ".....kwwkwwkkk",
        ".....kwwkwwkwwkkk",
        ".kk..kwwkwwkwwkwk",
        "kwwk.kwwwwwwwwkwk",
        "kwwwkkwwwwwwwwwwk",
        ".kwwwwwwwwwwwwwwk",
        "..kwwwwwwwwwwwwwk",
        "...kwwwwwwwwwwwk",
        "....kwwwwwwwwwwk",
        ".....kwwwwwwwwk",
        ".....kkkkkkkkkk",
    }, {{'k', black}, {'w', white}}, 0, 16);
  // clang-format on
  return toIndexed(img, 16);
}

// An image to be compiled in as a BMP, which keeps no transparency: its clear
// pixels in a colour the drawing does not use, the colour of its bottom-left
// pixel, which the program makes transparent again. Null when that corner is
// not clear or the drawing uses the colour.
QImage keyed(QImage indexed, QRgb key) {
  if (indexed.isNull() || indexed.pixel(0, indexed.height() - 1) != clear) return {};
  QList<QRgb> colours = indexed.colorTable();
  if (colours.contains(key)) return {};
  for (QRgb& c : colours)
    if (c == clear) c = key;
  indexed.setColorTable(colours);
  return indexed;
}

}  // namespace

std::vector<Output> builtinImages() {
  return {
      {"paper.bmp", paper(), "BMP"},
      {"face_held.bmp", faceHeld(), "BMP"},
      {"face_up.bmp", faceUp(), "BMP"},
      {"glyph_next.bmp", arrows(false), "BMP"},
      {"glyph_back.bmp", arrows(true), "BMP"},
      {"glyph_close.bmp", closeGlyph(), "BMP"},
      {"glyph_print.bmp", printGlyph(), "BMP"},
      // The icon as desktops take it (installed by the package) and as
      // compiled in: read as a BMP, it needs no PNG decoder at the start.
      {"mainicon16.png", icon(1), "PNG"},
      {"mainicon32.png", icon(2), "PNG"},
      {"mainicon16.bmp", keyed(icon(1), magenta), "BMP"},
      {"mainicon32.bmp", keyed(icon(2), magenta), "BMP"},
      {"handcur.bmp", keyed(hand(), magenta), "BMP"},
  };
}

std::vector<Output> iconImages() {
  return {
      {"brvintro48.png", icon(3), "PNG"},
      {"brvintro64.png", icon(4), "PNG"},
      {"brvintro128.png", icon(8), "PNG"},
      {"brvintro.svg", icon(8), "SVG"},
  };
}

}  // namespace brvgen
