// The picture reader on arbitrary bytes as a bitmap file: a picture within the
// allocation limit, or a PictureError that names the file; never a crash.
#include <QImage>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_input.h"
#include "picturereader.h"
#include "window.h"

namespace {

// The image decoder comes from a library built without coverage, so the
// fuzzer learns little from it; what the reader gave back is fed to the
// fuzzer as extra coverage instead, so inputs that decode differently are kept.
__attribute__((used, section("__libfuzzer_extra_counters"))) std::uint8_t outcome[512];

int Bucket(int v) {
  int b = 0;
  while (v > 0 && b < 31) {
    v >>= 1;
    ++b;
  }
  return b;
}

void Note(int kind, int value) {
  const unsigned slot = static_cast<unsigned>(kind * 64 + value) % sizeof(outcome);
  if (outcome[slot] < 255) ++outcome[slot];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static brvfuzz::MemoryFile input("picture.bmp");
  const std::string& path = input.write(data, size);
  try {
    const QImage image = brv::ReadBitmap(path);
    Note(0, 1);
    Note(1, static_cast<int>(image.format()) % 64);
    Note(2, Bucket(image.width()));
    Note(3, Bucket(image.height()));
    Note(4, image.depth() % 64);
    Note(5, Bucket(static_cast<int>(image.colorCount())));
    if (size == 0) {
      BRV_FUZZ_CHECK(image.isNull() && image.width() == 0 && image.height() == 0);
    } else {
      BRV_FUZZ_CHECK(!image.isNull() && image.width() > 0 && image.height() > 0);
      BRV_FUZZ_CHECK(image.sizeInBytes() <= qsizetype{brv::kPictureAllocationLimitMB} * 1024 * 1024);
    }
  } catch (const brv::PictureError& e) {
    Note(0, 0);
    Note(6, Bucket(static_cast<int>(size)));
    BRV_FUZZ_CHECK(size != 0);
    BRV_FUZZ_CHECK(std::string(e.what()).find(path) != std::string::npos);
  }
  return 0;
}
