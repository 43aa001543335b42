// The picture reader against hostile bitmap files, built here byte by byte:
// each one gives a picture or a PictureError naming the file, never a crash,
// and the whole table stays within a fixed amount of memory.
#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <string>

#include "picturereader.h"
#include "window.h"

namespace {

void Put16(std::string& s, std::uint16_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>(v >> 8);
}
void Put32(std::string& s, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A bitmap with the common 40-byte header, or a longer one whose bytes after
// the 40th are `moreHeader`; every field can lie.
struct Bmp {
  std::int32_t width = 4;
  std::int32_t height = 2;
  std::uint16_t planes = 1;
  std::uint16_t bits = 24;
  std::uint32_t compression = 0;
  std::uint32_t headerSize = 40;
  std::int64_t offset = -1;  // -1: right after the palette
  std::uint32_t colorsUsed = 0;
  std::string moreHeader;
  std::string palette;
  std::string pixels = std::string(2 * 12, '\x7f');

  std::string bytes() const {
    const auto dataStart = static_cast<std::uint32_t>(14 + 40 + moreHeader.size() + palette.size());
    std::string s = "BM";
    Put32(s, dataStart + static_cast<std::uint32_t>(pixels.size()));
    Put32(s, 0);
    Put32(s, offset < 0 ? dataStart : static_cast<std::uint32_t>(offset));
    Put32(s, headerSize);
    Put32(s, static_cast<std::uint32_t>(width));
    Put32(s, static_cast<std::uint32_t>(height));
    Put16(s, planes);
    Put16(s, bits);
    Put32(s, compression);
    Put32(s, static_cast<std::uint32_t>(pixels.size()));
    Put32(s, 2835);
    Put32(s, 2835);
    Put32(s, colorsUsed);
    Put32(s, 0);
    return s + moreHeader + palette + pixels;
  }
};

std::string Gray(int n) {
  std::string p;
  for (int i = 0; i < n; ++i) p += std::string(3, static_cast<char>(i * 255 / (n > 1 ? n - 1 : 1))) + '\0';
  return p;
}

Bmp Rle8(std::string data) {
  Bmp b;
  b.bits = 8;
  b.compression = 1;
  b.palette = Gray(256);
  b.pixels = std::move(data);
  return b;
}

enum class Want { Picture, Error, Either };

struct Case {
  const char* name;
  std::string bytes;
  Want want;
  int width = 0, height = 0;  // for Want::Picture
};

std::vector<Case> Cases() {
  std::vector<Case> cases;
  const std::string good = Bmp{}.bytes();
  cases.push_back({"good 24-bit", good, Want::Picture, 4, 2});
  cases.push_back({"empty file", "", Want::Picture, 0, 0});
  cases.push_back({"only the magic", "BM", Want::Error});
  cases.push_back({"file header only", good.substr(0, 14), Want::Error});
  cases.push_back({"info header cut short", good.substr(0, 30), Want::Error});
  cases.push_back({"header, no pixels", good.substr(0, 54), Want::Error});
  // Pixel data shorter than the header says, by one byte or by nearly all.
  cases.push_back({"valid header, body cut short", good.substr(0, 60), Want::Error});
  cases.push_back({"valid header, last byte missing", good.substr(0, good.size() - 1), Want::Error});
  {
    Bmp b;
    b.width = 1000, b.height = 1000, b.pixels = std::string(100, 'x');
    cases.push_back({"large picture, body of 100 bytes", b.bytes(), Want::Error});
  }
  {
    Bmp b;
    b.offset = 14 + 40 + 12;  // pixels after a gap, one row short of it
    cases.push_back({"pixels start late and run out", b.bytes(), Want::Error});
  }
  // The 52- and 56-byte headers: the 40-byte one with colour masks after it.
  for (const std::uint32_t size : {52u, 56u}) {
    Bmp b;
    b.headerSize = size;
    b.moreHeader = std::string(size - 40, '\0');
    cases.push_back({"24-bit, 52- or 56-byte header", b.bytes(), Want::Picture, 4, 2});
    Bmp indexed = b;
    indexed.bits = 8, indexed.palette = Gray(256), indexed.pixels = std::string(2 * 4, '\x80');
    cases.push_back({"8-bit with palette, 52- or 56-byte header", indexed.bytes(), Want::Picture, 4, 2});
    Bmp fields = b;
    fields.bits = 16, fields.compression = 3, fields.pixels = std::string(2 * 8, '\x10');
    fields.moreHeader.replace(0, 12, std::string("\0\xf8\0\0\xe0\x07\0\0\x1f\0\0\0", 12));
    cases.push_back({"16-bit fields, 52- or 56-byte header", fields.bytes(), Want::Picture, 4, 2});
  }
  cases.push_back({"PNG bytes named .bmp", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\1\0\0\0\1\x08\x02\0\0\0", 29),
                   Want::Error});
  cases.push_back({"text file", "[P1]\nTitle=not a picture\n", Want::Error});
  for (const std::int32_t w : {0, -4, INT32_MIN}) {
    Bmp b;
    b.width = w;
    cases.push_back({"zero or negative width", b.bytes(), Want::Error});
  }
  for (const std::int32_t h : {0, INT32_MIN}) {
    Bmp b;
    b.height = h;
    cases.push_back({"zero or extreme height", b.bytes(), Want::Either});
  }
  struct Huge {
    std::int32_t w, h;
    std::uint16_t bits;
  };
  for (const Huge& g : {Huge{100000, 100000, 32}, Huge{65535, 65535, 24}, Huge{INT32_MAX, 1, 32},
                        Huge{1, INT32_MAX, 8}, Huge{46341, -46341, 32}, Huge{20000, 20000, 1}}) {
    Bmp b;
    b.width = g.w, b.height = g.h, b.bits = g.bits;
    if (g.bits <= 8) b.palette = Gray(1 << g.bits);
    cases.push_back({"dimensions that claim gigabytes", b.bytes(), Want::Error});
  }
  for (const std::int64_t off : {std::int64_t{0}, std::int64_t{10}, std::int64_t{100000}, std::int64_t{0xFFFFFFFF}}) {
    Bmp b;
    b.offset = off;
    cases.push_back({"bogus pixel offset", b.bytes(), Want::Either});
  }
  for (const int bits : {0, 7, 64, 65535}) {
    Bmp b;
    b.bits = static_cast<std::uint16_t>(bits);
    cases.push_back({"bits per pixel that do not exist", b.bytes(), Want::Error});
  }
  for (const std::uint32_t hs : {0u, 12u, 39u, 41u, 0xFFFFFFFFu}) {
    Bmp b;
    b.headerSize = hs;
    cases.push_back({"header size that lies", b.bytes(), Want::Either});
  }
  {
    Bmp b;
    b.bits = 8, b.colorsUsed = 0x7FFFFFFF, b.palette = Gray(4), b.pixels = std::string(16, '\1');
    cases.push_back({"palette of two billion colours", b.bytes(), Want::Either});
  }
  {
    Bmp b;
    b.compression = 99;
    cases.push_back({"unknown compression", b.bytes(), Want::Error});
  }
  {
    Bmp b;
    b.bits = 16, b.compression = 3, b.pixels = std::string(12, '\0') + std::string(16, '\xff');
    cases.push_back({"bit fields of zero masks", b.bytes(), Want::Either});
  }
  // Run-length data that writes past the picture in every way it can.
  cases.push_back({"RLE8 runs past the end", Rle8(std::string(400, '\xff')).bytes(), Want::Either});
  cases.push_back({"RLE8 literal longer than the data", Rle8(std::string("\0\xff\1\2\3", 5)).bytes(), Want::Either});
  cases.push_back({"RLE8 delta far outside", Rle8(std::string("\0\2\xff\xff\0\2\xff\xff\4\1\0\1", 12)).bytes(),
                   Want::Either});
  cases.push_back({"RLE8 no end mark", Rle8(std::string("\2\1", 2)).bytes(), Want::Either});
  cases.push_back({"RLE8 end of line forever", Rle8(std::string(2000, '\0')).bytes(), Want::Either});
  {
    Bmp b = Rle8(std::string(64, '\xff'));
    b.height = -2;  // run-length bitmaps cannot be stored top-down
    cases.push_back({"RLE8 top-down", b.bytes(), Want::Either});
  }
  {
    Bmp b = Rle8(std::string("\xff\x01\xff\x01\0\0\xff\x01\0\1", 10));
    b.bits = 4, b.compression = 2, b.palette = Gray(16);
    cases.push_back({"RLE4 runs past the end", b.bytes(), Want::Either});
  }
  {
    Bmp b = Rle8(std::string(300, '\xff'));
    b.width = 30000, b.height = 30000;
    cases.push_back({"RLE8 claiming gigabytes", b.bytes(), Want::Error});
  }
  return cases;
}

// Peak resident memory of this process, from the kernel.
long PeakMegabytes() {
  std::ifstream status("/proc/self/status");
  std::string key;
  long kb = -1;
  while (status >> key) {
    if (key == "VmHWM:") {
      status >> kb;
      break;
    }
    std::getline(status, key);
  }
  return kb / 1024;
}

TEST(PictureHostile, EachGivesAPictureOrAnErrorNamingTheFile) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  int index = 0;
  int pictures = 0, errors = 0;
  for (const Case& c : Cases()) {
    const std::string path = dir.filePath(QString("case%1.bmp").arg(index++)).toStdString();
    {
      std::ofstream out(path, std::ios::binary);
      out.write(c.bytes.data(), static_cast<std::streamsize>(c.bytes.size()));
    }
    bool failed = false;
    QImage image;
    try {
      image = brv::ReadBitmap(path);
    } catch (const brv::PictureError& e) {
      failed = true;
      EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << c.name << ": " << e.what();
    }
    failed ? ++errors : ++pictures;
    if (c.want == Want::Error) {
      EXPECT_TRUE(failed) << c.name << " gave a picture";
    }
    if (c.want == Want::Picture) {
      ASSERT_FALSE(failed) << c.name;
      EXPECT_EQ(image.width(), c.width) << c.name;
      EXPECT_EQ(image.height(), c.height) << c.name;
    }
    if (!failed && !c.bytes.empty()) {
      EXPECT_GT(image.width(), 0) << c.name;
      EXPECT_GT(image.height(), 0) << c.name;
      EXPECT_LE(image.sizeInBytes(), qsizetype{brv::kPictureAllocationLimitMB} * 1024 * 1024) << c.name;
    }
  }
  // The reader may allocate up to its limit (64 MB) for one picture and Qt
  // and the sanitizers need their share; a header that made it trust its
  // claimed size would go far past this.
  constexpr long kBoundMB = 300;
  const long peak = PeakMegabytes();
  std::cout << "[ figures  ] " << index << " hostile files: " << pictures << " pictures, " << errors
            << " errors; peak memory " << peak << " MB (bound " << kBoundMB << " MB)\n";
  ASSERT_GT(peak, 0);
  EXPECT_LT(peak, kBoundMB);
}

TEST(PictureHostile, MissingOrUnreadableFileIsAnErrorNamingIt) {
  QTemporaryDir dir;
  const std::string missing = dir.filePath("missing.bmp").toStdString();
  const std::string folder = dir.path().toStdString();
  for (const std::string& path : {missing, folder}) {
    try {
      brv::ReadBitmap(path);
      ADD_FAILURE() << path << " gave a picture";
    } catch (const brv::PictureError& e) {
      EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    }
  }
}

}  // namespace
