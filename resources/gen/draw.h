// Small drawing helpers shared by the built-in images and the sample bitmaps.
// Everything here is deterministic: the same build draws the same bytes.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

namespace brvgen {

// One file the generator writes: a path relative to the output folder.
struct Output {
  QString path;
  QImage image;
  const char* format;  // "BMP", "PNG" or "SVG"
};

std::vector<Output> builtinImages();
std::vector<Output> sampleImages();
// The program icon at the sizes desktops ask for, and as a scalable drawing.
std::vector<Output> iconImages();

// The image as SVG: one path of pixel squares for each colour, transparent
// pixels left out, so the drawing scales without blurring its pixels.
QByteArray toSvg(const QImage& image);

// xorshift32 with a fixed seed: no time or system randomness.
class Rng {
 public:
  explicit Rng(std::uint32_t seed) : state_(seed ? seed : 1u) {}
  std::uint32_t next();
  // Uniform in [0, 1).
  double unit();
  // Uniform integer in [lo, hi].
  int range(int lo, int hi);

 private:
  std::uint32_t state_;
};

// Converts an image of few colours to an indexed one with its palette in the
// order the colours first appear, padded to paletteSize entries by repeating
// the first colour. Fails (returns a null image) when there are more colours
// than paletteSize. With 16 entries Qt stores the BMP at 4 bits per pixel.
QImage toIndexed(const QImage& image, int paletteSize);

// A boolean pixel mask with helpers for outlines and shadows.
class Mask {
 public:
  Mask(int width, int height) : w_(width), h_(height), bits_(std::size_t(width * height), false) {}
  int width() const { return w_; }
  int height() const { return h_; }
  bool at(int x, int y) const {
    return x >= 0 && y >= 0 && x < w_ && y < h_ && bits_[std::size_t(y * w_ + x)];
  }
  void set(int x, int y, bool on = true);
  // Pixels not in this mask that touch it (8-neighbourhood).
  Mask ring() const;
  Mask shifted(int dx, int dy) const;
  Mask unite(const Mask& other) const;
  Mask minus(const Mask& other) const;
  // Mask from rows of text: any character other than '.' or ' ' is set.
  static Mask fromArt(std::initializer_list<const char*> rows, int width, int height, int left, int top);

 private:
  int w_;
  int h_;
  std::vector<bool> bits_;
};

// Paints every pixel of the mask in colour.
void paintMask(QImage& image, const Mask& mask, QRgb colour);

// Paints character art: each character found in the legend is drawn in its
// colour, any other character leaves the pixel as it is.
void paintArt(QImage& image, std::initializer_list<const char*> rows,
              std::initializer_list<std::pair<char, QRgb>> legend, int left = 0, int top = 0);

// Our own 5 x 7 capital letters for lettering that must not depend on the
// installed fonts. Each letter is drawn as scale x scale blocks, 6 * scale
// apart; returns the mask of the whole text.
Mask blockText(int width, int height, const char* text, int left, int top, int scale);
int blockTextWidth(const char* text, int scale);

}  // namespace brvgen
