/*
 * Finds a bitmap's width and height from its first 26 bytes, then checks the file's length against
 * the header size it states. The size field picks the layout: 16-bit fields for the 12-byte
 * header, signed 32-bit ones from 40 bytes up.
 */
#include "bmpsize.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>

namespace brvcli {
namespace {

constexpr std::size_t kFileHeader = 14;
constexpr std::size_t kCoreHeader = 12;  // 16-bit width and height
constexpr std::size_t kInfoHeader = 40;  // and every later, longer header

std::uint32_t U16(const unsigned char* p) { return p[0] | (std::uint32_t{p[1]} << 8); }
// Puts the value together byte by byte, low byte first, whatever the host's byte order.
std::uint32_t U32(const unsigned char* p) { return U16(p) | (U16(p + 2) << 16); }
std::int32_t S32(const unsigned char* p) { return static_cast<std::int32_t>(U32(p)); }

}  // namespace

brv::PictureSize ReadBmpSize(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw brv::PictureError("The picture file \"" + path + "\" cannot be opened");
  const auto invalid = [&] { return brv::PictureError("The picture file \"" + path + "\" is not a valid bitmap"); };

  unsigned char h[kFileHeader + 4 + 8] = {};
  in.read(reinterpret_cast<char*>(h), sizeof h);
  const std::size_t got = static_cast<std::size_t>(in.gcount());
  if (got == 0) return {};  // an empty file is an empty picture
  if (got < kFileHeader + 4 || h[0] != 'B' || h[1] != 'M') throw invalid();

  const std::uint32_t headerSize = U32(h + kFileHeader);
  const unsigned char* d = h + kFileHeader + 4;
  std::int64_t width = 0, height = 0;
  if (headerSize == kCoreHeader) {
    if (got < kFileHeader + 8) throw invalid();
    width = U16(d);
    height = U16(d + 2);
  } else if (headerSize >= kInfoHeader) {
    if (got < kFileHeader + 12) throw invalid();
    width = S32(d);
    // Widened before negating, so -2147483648 becomes 2147483648 without overflow and the height
    // check below refuses it.
    height = std::llabs(S32(d + 4));  // negative: rows stored top-down
  } else {
    throw invalid();
  }
  // A file under 26 bytes leaves the stream failed; uncleared, tellg would give -1, a huge
  // unsigned length that passes the check.
  in.clear();
  in.seekg(0, std::ios::end);
  if (static_cast<std::uint64_t>(in.tellg()) < kFileHeader + std::uint64_t{headerSize}) throw invalid();
  if (width <= 0 || height <= 0 || height > INT32_MAX) throw invalid();
  return {static_cast<int>(width), static_cast<int>(height)};
}

}  // namespace brvcli
