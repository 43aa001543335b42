// The picture reader against hostile bitmap files, built here byte by byte:
// each one gives a picture or a PictureError naming the file, never a crash,
// and the whole table stays within a fixed amount of memory. Then files the
// table does not cover: other kinds of file, names that are not UTF-8, the
// longer headers read as the 40-byte one, run-length pixels left out, and
// what memory a lying header costs.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QImage>
#include <QLocale>
#include <QTemporaryDir>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "errorreport.h"
#include "picturereader.h"
#include "translation.h"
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
  std::uint32_t coloursUsed = 0;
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
    Put32(s, coloursUsed);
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

// A bitmap whose longer header keeps `masks` after its 40th byte, where the
// 52- and 56-byte headers have them; after a 40-byte header they follow it.
std::string Bitmap(int w, int h, int bits, std::uint32_t compression, std::uint32_t headerSize,
                   const std::string& masks, const std::string& palette, const std::string& pixels) {
  Bmp b;
  b.width = w, b.height = h, b.bits = static_cast<std::uint16_t>(bits), b.compression = compression;
  b.headerSize = headerSize;
  b.moreHeader = masks;
  if (headerSize > 40) b.moreHeader.resize(headerSize - 40, '\0');
  b.coloursUsed = static_cast<std::uint32_t>(palette.size() / 4);
  b.palette = palette;
  b.pixels = pixels;
  return b.bytes();
}

std::string Colours(int n) {
  std::string p;
  for (int i = 0; i < n; ++i)
    p += std::string{static_cast<char>(i * 7), static_cast<char>(i * 3), static_cast<char>(255 - i), '\0'};
  return p;
}

using brv::PictureError;
using brv::ReadBitmap;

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
  cases.push_back({"PNG bytes named .bmp",
                   std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\1\0\0\0\1\x08\x02\0\0\0", 29),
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
  for (const std::int64_t off :
       {std::int64_t{0}, std::int64_t{10}, std::int64_t{100000}, std::int64_t{0xFFFFFFFF}}) {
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
    b.bits = 8, b.coloursUsed = 0x7FFFFFFF, b.palette = Gray(4), b.pixels = std::string(16, '\1');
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
  cases.push_back(
      {"RLE8 literal longer than the data", Rle8(std::string("\0\xff\1\2\3", 5)).bytes(), Want::Either});
  cases.push_back({"RLE8 delta far outside",
                   Rle8(std::string("\0\2\xff\xff\0\2\xff\xff\4\1\0\1", 12)).bytes(), Want::Either});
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
long PeakKilobytes() {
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
  return kb;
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
  const long peak = PeakKilobytes() / 1024;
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

class PictureReaderTest : public ::testing::Test {
 protected:
  std::string write(const std::string& name, const std::string& bytes) {
    const std::string path = dir_.path().toStdString() + "/" + name;
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  std::string path(const std::string& name) const { return dir_.path().toStdString() + "/" + name; }

  QTemporaryDir dir_;
};

TEST_F(PictureReaderTest, FifosAndDevicesAreEmptyPicturesAtOnce) {
  const std::string fifo = path("pipe.bmp");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& p : {fifo, std::string("/dev/zero"), std::string("/dev/null")}) {
    const QImage image = ReadBitmap(p);
    EXPECT_TRUE(image.isNull()) << p;
  }
}

TEST_F(PictureReaderTest, NameThatIsNotUtf8IsOpenedByItsBytes) {
  const std::string good = Bitmap(3, 2, 24, 0, 40, "", "", std::string(2 * 12, '\x20'));
  const std::string name = write("caf\xe9.bmp", good);
  const QImage image = ReadBitmap(name);
  EXPECT_EQ(image.size(), QSize(3, 2));
  // The message of a file that fails shows its name decoded, as page text is.
  const std::string bad = write("na\xefve.bmp", good.substr(0, good.size() - 1));
  try {
    ReadBitmap(bad);
    ADD_FAILURE() << "a short bitmap read";
  } catch (const PictureError& e) {
    EXPECT_NE(std::string(e.what()).find("na\xc3\xafve.bmp\" is not a valid bitmap"), std::string::npos)
        << e.what();
  }
  // Qt's folder cannot name these to remove them.
  ::unlink(name.c_str());
  ::unlink(bad.c_str());
}

// The 52- and 56-byte headers give the very picture the 40-byte one gives:
// plain pixels, a palette after the header, colour masks in the header.
TEST_F(PictureReaderTest, LongerInfoHeadersReadAsTheFortyByteOne) {
  const std::string rgb565("\0\xf8\0\0\xe0\x07\0\0\x1f\0\0\0", 12);
  std::string rows24;
  for (int i = 0; i < 2 * 12; ++i) rows24 += static_cast<char>(i * 10);
  std::string rows16;
  for (int i = 0; i < 2 * 8; ++i) rows16 += static_cast<char>(i * 15 + 3);
  const struct {
    const char* name;
    int bits;
    std::uint32_t compression;
    std::string masks, palette, pixels;
  } kinds[] = {
      {"24-bit", 24, 0, "", "", rows24},
      {"8-bit with palette", 8, 0, "", Colours(16), std::string("\0\1\2\3\4\5\6\7", 8)},
      {"16-bit with masks", 16, 3, rgb565, "", rows16},
  };
  for (const auto& k : kinds) {
    const QImage plain =
        ReadBitmap(write("plain.bmp", Bitmap(4, 2, k.bits, k.compression, 40, k.masks, k.palette, k.pixels)));
    ASSERT_EQ(plain.size(), QSize(4, 2)) << k.name;
    for (const std::uint32_t size : {52u, 56u}) {
      const QImage longer = ReadBitmap(
          write("longer.bmp", Bitmap(4, 2, k.bits, k.compression, size, k.masks, k.palette, k.pixels)));
      EXPECT_EQ(longer.convertToFormat(QImage::Format_RGB32), plain.convertToFormat(QImage::Format_RGB32))
          << k.name << ", " << size << "-byte header";
    }
  }
}

// Run-length data may leave pixels out (a jump, an early end); they are
// colour 0, not what the memory held before.
TEST_F(PictureReaderTest, RunLengthPixelsLeftOutAreColourZero) {
  // A jump of 3 across and 1 down, a run of two pixels of colour 5, the end.
  const std::string data("\0\2\3\1\2\5\0\1", 8);
  const std::string file = write("rle.bmp", Bitmap(16, 8, 8, 1, 40, "", Colours(8), data));
  for (int round = 0; round < 3; ++round) {
    {
      // Leave memory of the decoded picture's size full of another colour.
      std::unique_ptr<char[]> dirty(new char[16 * 8]);
      std::memset(dirty.get(), 7, 16 * 8);
      volatile char keep = dirty[5];
      (void)keep;
    }
    const QImage image = ReadBitmap(file);
    ASSERT_EQ(image.size(), QSize(16, 8));
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 16; ++x) {
        const bool run = y == 8 - 1 - 1 && (x == 3 || x == 4);  // rows are stored bottom-up
        EXPECT_EQ(image.pixelIndex(x, y), run ? 5 : 0) << x << "," << y;
      }
    }
  }
}

TEST_F(PictureReaderTest, RowsThatAreNotInTheFileTakeNoMemory) {
  // 4000 x 4000 would take 61 MB decoded; the file has none of its rows.
  const std::string file = write("claims.bmp", Bitmap(4000, 4000, 24, 0, 40, "", "", std::string(64, '\0')));
  const long before = PeakKilobytes();
  ASSERT_GT(before, 0);
  for (int i = 0; i < 3; ++i) EXPECT_THROW(ReadBitmap(file), PictureError);
  const long grown = PeakKilobytes() - before;
  std::cout << "[ figures  ] a 118-byte file claiming 4000 x 4000: peak memory grew by " << grown << " kB\n";
  EXPECT_LT(grown, 8 * 1024);
}

TEST_F(PictureReaderTest, TooLargeIsReportedWithItsSize) {
  const std::string file = write("big.bmp", Bitmap(4097, 4096, 24, 0, 40, "", "", ""));
  ASSERT_EQ(::truncate(file.c_str(), 54 + 12292 * 4096), 0);  // every row, as a hole in the file
  try {
    ReadBitmap(file);
    ADD_FAILURE() << "decoded";
  } catch (const PictureError& e) {
    EXPECT_EQ(std::string(e.what()),
              "The picture file \"" + file +
                  "\" is too large: 4097 x 4096 pixels take 64.1 MB, and a picture may take "
                  "at most 64 MB");
  }
}

// The window's report of a failing picture is in the user's language; in
// English and the C locale it is the message itself, word for word.
TEST_F(PictureReaderTest, FailuresAreToldInTheUsersLanguage) {
  const std::string big = write("gro\xc3\x9f.bmp", Bitmap(4097, 4096, 24, 0, 40, "", "", ""));
  ASSERT_EQ(::truncate(big.c_str(), 54 + 12292 * 4096), 0);
  const std::string good = Bitmap(3, 2, 24, 0, 40, "", "", std::string(2 * 12, '\x20'));
  const std::string bad = write("cut.bmp", good.substr(0, good.size() - 1));
  const std::string missing = big + ".missing";
  struct Failure {
    std::string file;
    const char* german;  // a piece of the German message
    const char* french;
  };
  const Failure failures[] = {
      {missing, "nicht \u00f6ffnen", "ne peut pas"},
      {bad, "keine g\u00fcltige Bitmap", "pas une image bitmap valide"},
      {big, "4097 \u00d7 4096 Pixel belegen 64,1 MB", "64,1 Mo"},
  };
  for (const Failure& f : failures) {
    SCOPED_TRACE(f.file);
    try {
      ReadBitmap(f.file);
      ADD_FAILURE() << "read";
    } catch (const PictureError& e) {
      for (const char* locale : {"C", "en_US"}) {
        brv::InstallTranslation(QLocale(QString::fromLatin1(locale)));
        EXPECT_EQ(brv::ErrorMessage(e), QString::fromUtf8(e.what())) << locale;
      }
      const std::pair<const char*, const char*> others[] = {{"de_DE", f.german}, {"fr_FR", f.french}};
      for (const auto& [locale, piece] : others) {
        brv::InstallTranslation(QLocale(QString::fromLatin1(locale)));
        const QString message = brv::ErrorMessage(e);
        EXPECT_TRUE(message.contains(QString::fromUtf8(piece))) << locale << ": " << message.toStdString();
        EXPECT_TRUE(message.contains(QString::fromStdString(f.file)))
            << locale << ": " << message.toStdString();
      }
    }
  }
  brv::InstallTranslation(QLocale::c());
  // Anything else is told as it is.
  EXPECT_EQ(brv::ErrorMessage(std::runtime_error("Out of paper")), QStringLiteral("Out of paper"));
}

}  // namespace
