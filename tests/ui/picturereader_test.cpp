// The window's bitmap reader on files the hostile table does not cover:
// other kinds of file, names that are not UTF-8, the longer headers read as
// the 40-byte one, run-length pixels left out, and what memory a lying
// header costs.
#include "picturereader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

namespace brv {
namespace {

void Put16(std::string& s, std::uint32_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>((v >> 8) & 0xFF);
}
void Put32(std::string& s, std::uint32_t v) {
  Put16(s, v & 0xFFFF);
  Put16(s, v >> 16);
}

// A bitmap of `headerSize` bytes of information header, with `masks` as its
// first bytes after the 40th (where the 52- and 56-byte headers keep them)
// or, for a 40-byte header, right after it.
std::string Bitmap(int w, int h, int bits, std::uint32_t compression, std::uint32_t headerSize,
                   const std::string& masks, const std::string& palette, const std::string& pixels) {
  std::string more = masks;
  if (headerSize > 40) more.resize(headerSize - 40, '\0');
  const auto start = static_cast<std::uint32_t>(14 + 40 + more.size() + palette.size());
  std::string s = "BM";
  Put32(s, start + static_cast<std::uint32_t>(pixels.size()));
  Put32(s, 0);
  Put32(s, start);
  Put32(s, headerSize);
  Put32(s, static_cast<std::uint32_t>(w));
  Put32(s, static_cast<std::uint32_t>(h));
  Put16(s, 1);
  Put16(s, static_cast<std::uint32_t>(bits));
  Put32(s, compression);
  Put32(s, static_cast<std::uint32_t>(pixels.size()));
  Put32(s, 2835);
  Put32(s, 2835);
  Put32(s, static_cast<std::uint32_t>(palette.size() / 4));
  Put32(s, 0);
  return s + more + palette + pixels;
}

std::string Colours(int n) {
  std::string p;
  for (int i = 0; i < n; ++i)
    p += std::string{static_cast<char>(i * 7), static_cast<char>(i * 3), static_cast<char>(255 - i), '\0'};
  return p;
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

}  // namespace
}  // namespace brv
