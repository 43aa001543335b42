#include "picturefile.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "pagefile.h"
#include "sysfile.h"
#include "text.h"

namespace brv {
namespace {

namespace fs = std::filesystem;

// Simple lower case of the letters page files in Western, Central European,
// Greek and Cyrillic code pages hold.
char32_t Folded(char32_t c) {
  if (c >= 'A' && c <= 'Z') return c + 32;
  if (c < 0x80) return c;
  if ((c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x391 && c <= 0x3AB && c != 0x3A2) ||
      (c >= 0x410 && c <= 0x42F)) {
    return c + 32;
  }
  if (c >= 0x400 && c <= 0x40F) return c + 80;
  if (c == 0x178) return 0xFF;
  if (c == 0x130) return 'i';
  // Latin Extended-A pairs capital and small letters as neighbours.
  if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) return c | 1u;
  if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1u) ? c + 1 : c;
  return c;
}

std::u32string FoldedName(std::string_view bytes) {
  std::u32string out = ToCodePoints(DecodeText(bytes));
  for (char32_t& c : out) c = Folded(c);
  return out;
}

bool IsFolder(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(p, ec);
}

bool Usable(const fs::path& p, bool last) { return last ? IsExistingFile(p.string()) : IsFolder(p); }

// `path` walked part by part, each part that is not there as written matched
// without regard to letter case.
std::optional<FoundPicture> FindByParts(const std::string& path) {
  const fs::path wanted(path);
  std::vector<fs::path> parts;
  for (const fs::path& part : wanted.relative_path()) {
    if (!part.empty()) parts.push_back(part);
  }
  if (parts.empty()) return std::nullopt;
  fs::path at = wanted.root_path();
  bool otherCase = false;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const bool last = i + 1 == parts.size();
    const fs::path& part = parts[i];
    const fs::path exact = at / part;
    if (part == "." || part == "..") {
      if (last) return std::nullopt;  // a folder
      at = exact;
      continue;
    }
    if (Usable(exact, last)) {
      at = exact;
      continue;
    }
    const std::string name = part.string();
    const std::u32string folded = FoldedName(name);
    std::optional<std::string> best;
    std::error_code ec;
    const fs::path folder = at.empty() ? fs::path(".") : at;
    for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator();
         it.increment(ec)) {
      const std::string entry = it->path().filename().string();
      if (best && entry >= *best) continue;
      if (FoldedName(entry) == folded && Usable(at / entry, last)) best = entry;
    }
    if (!best) return std::nullopt;
    if (DecodeText(*best) != DecodeText(name)) otherCase = true;
    at /= *best;
  }
  std::string found = at.string();
  std::optional<PictureStamp> stamp = StampOfPicture(found);
  return FoundPicture{std::move(found), otherCase, std::move(stamp)};
}

PictureStamp StampOf(const std::string& path, const struct stat& st) {
  return PictureStamp{path,
                      st.st_dev,
                      st.st_ino,
                      st.st_size,
                      ModifiedTime(st).Sec,
                      ModifiedTime(st).Nsec,
                      ChangedTime(st).Sec,
                      ChangedTime(st).Nsec};
}

// A file that is no folder at exactly `path`, as IsExistingFile tells, with
// the stamp of the same look.
std::optional<FoundPicture> FoundAsWritten(const std::string& path) {
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return std::nullopt;
  FoundPicture found{path, false, std::nullopt};
  if (S_ISREG(st.st_mode)) found.Stamp = StampOf(path, st);
  return found;
}

std::uint32_t U16(const unsigned char* p) { return p[0] | (std::uint32_t{p[1]} << 8); }
std::uint32_t U32(const unsigned char* p) { return U16(p) | (U16(p + 2) << 16); }
std::int32_t S32(const unsigned char* p) { return static_cast<std::int32_t>(U32(p)); }

constexpr std::uint32_t kFileHeader = 14;
constexpr std::uint32_t kCoreHeader = 12;  // 16-bit width and height, 3-byte palette entries
constexpr std::uint32_t kInfoHeader = 40;
constexpr std::uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3;

std::string Named(const std::string& path) { return "The picture file \"" + DecodeText(path) + "\""; }

std::uint64_t RowBytes(std::uint64_t width, std::uint64_t bits) { return (width * bits + 31) / 32 * 4; }

// Reads the header and checks it against the file's length. Returns false
// for anything that is not a bitmap we can decode.
bool ParseHeader(const unsigned char* h, std::size_t got, std::uint64_t fileSize, BitmapHeader& out) {
  if (got < kFileHeader + 4 || h[0] != 'B' || h[1] != 'M') return false;
  const std::uint32_t infoSize = U32(h + kFileHeader);
  const unsigned char* d = h + kFileHeader + 4;
  std::int64_t width = 0, height = 0;
  std::uint32_t planes = 0, bits = 0, compression = kRgb, colours = 0, imageSize = 0;
  if (infoSize == kCoreHeader) {
    if (got < kFileHeader + kCoreHeader) return false;
    width = U16(d);
    height = U16(d + 2);
    planes = U16(d + 4);
    bits = U16(d + 6);
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24) return false;
  } else if (infoSize == 40 || infoSize == 52 || infoSize == 56 || infoSize == 64 || infoSize == 108 ||
             infoSize == 124) {
    if (got < kFileHeader + kInfoHeader) return false;
    width = S32(d);
    height = S32(d + 4);
    if (height < 0) height = -height;  // rows stored top-down
    planes = U16(d + 8);
    bits = U16(d + 10);
    compression = U32(d + 12);
    imageSize = U32(d + 16);
    colours = U32(d + 28);
  } else {
    return false;
  }
  if (planes != 1 || width <= 0 || height <= 0 || width > INT32_MAX || height > INT32_MAX) return false;
  const bool known = (compression == kRgb &&
                      (bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32)) ||
                     (compression == kRle8 && bits == 8) || (compression == kRle4 && bits == 4) ||
                     (compression == kBitFields && (bits == 16 || bits == 32));
  if (!known) return false;

  std::uint64_t paletteAt = kFileHeader + std::uint64_t{infoSize};
  if (compression == kBitFields && infoSize == kInfoHeader) paletteAt += 12;  // the three masks
  std::uint64_t entries = 0;
  if (bits <= 8) {
    entries = colours != 0 ? colours : (1u << bits);
    if (entries > 256) return false;
  }
  const std::uint64_t paletteEnd = paletteAt + entries * (infoSize == kCoreHeader ? 3 : 4);
  // Pixels start where the header points, unless that lies inside the headers.
  const std::uint64_t offset = U32(h + 10);
  const std::uint64_t pixelsAt = std::max(offset, paletteEnd);
  // Run-length data is as long as the header says; plain rows have their length.
  const bool runLength = compression == kRle8 || compression == kRle4;
  const std::uint64_t pixelBytes =
      runLength ? imageSize
                : RowBytes(static_cast<std::uint64_t>(width), bits) * static_cast<std::uint64_t>(height);
  if (paletteEnd > fileSize || pixelsAt > fileSize || fileSize - pixelsAt < pixelBytes) return false;

  const std::uint64_t depth = bits >= 16 ? 32 : bits >= 4 ? 8 : 1;
  const std::uint64_t decoded =
      RowBytes(static_cast<std::uint64_t>(width), depth) * static_cast<std::uint64_t>(height);
  out.PixelStart = pixelsAt;
  out.PixelBytes = pixelBytes;
  if (runLength) {
    // No sane run-length stream is longer than runs of one pixel with an end
    // of line for each row and an end mark.
    const std::uint64_t longest = 2 * decoded + 2 * static_cast<std::uint64_t>(height) + 2;
    out.PixelBytes = std::min(imageSize != 0 ? imageSize : fileSize - pixelsAt, longest);
  }
  out.Width = static_cast<int>(width);
  out.Height = static_cast<int>(height);
  out.BitCount = static_cast<int>(bits);
  out.Compression = compression;
  out.InfoSize = infoSize;
  out.DecodedBytes = decoded;
  return true;
}

}  // namespace

bool SameNameIgnoringCase(std::string_view a, std::string_view b) { return FoldedName(a) == FoldedName(b); }

std::optional<PictureStamp> StampOfPicture(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return StampOf(path, st);
}

std::optional<FoundPicture> FindPicture(std::string_view path) {
  if (path.empty()) return std::nullopt;
  const std::string written = PicturePathOnDisk(path);
  // Names a folder, whatever is there: the Windows C library finds the
  // file "x.bmp" as "x.bmp/" too.
  if (written.back() == '/') return std::nullopt;
  if (auto found = FoundAsWritten(written)) return found;
  if (!IsValidUtf8(written)) {
    if (auto found = FoundAsWritten(DecodeText(written))) return found;
  }
  return FindByParts(written);
}

PictureError PictureFile::cannotOpen() const {
  return PictureError(PictureError::Kind::CannotOpen, DecodeText(path_), Named(path_) + " cannot be opened");
}
PictureError PictureFile::invalid() const {
  return PictureError(PictureError::Kind::NotABitmap, DecodeText(path_),
                      Named(path_) + " is not a valid bitmap");
}

PictureFile::PictureFile(const std::string& path) : path_(path) {
  // What is not a plain file is never opened: opening a device can act on it.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) throw cannotOpen();
  if (!S_ISREG(st.st_mode)) return;
  // Not blocking, for the file that became a FIFO since.
  Fd fd = OpenForReading(path);
  if (!fd) throw cannotOpen();
  if (::fstat(fd.get(), &st) != 0 || S_ISDIR(st.st_mode)) throw cannotOpen();
  if (!S_ISREG(st.st_mode) || st.st_size == 0) return;
  size_ = static_cast<std::uint64_t>(st.st_size);
  unsigned char h[kFileHeader + kInfoHeader] = {};
  std::size_t got = 0;
  while (got < sizeof h) {
    const std::int64_t n = ReadAt(fd.get(), h + got, sizeof h - got, got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (!ParseHeader(h, got, size_, header_)) throw invalid();
  constexpr std::uint64_t kLimit = std::uint64_t{kPictureAllocationLimitMB} << 20;
  if (header_.DecodedBytes > kLimit) {
    // In tenths of a megabyte, rounded up: just over the limit must not read as the limit.
    const std::uint64_t tenths = (header_.DecodedBytes * 10 + (1u << 20) - 1) >> 20;
    throw PictureError(PictureError::Kind::TooLarge, DecodeText(path),
                       Named(path) + " is too large: " + std::to_string(header_.Width) + " x " +
                           std::to_string(header_.Height) + " pixels take " + std::to_string(tenths / 10) +
                           "." + std::to_string(tenths % 10) + " MB, and a picture may take at most " +
                           std::to_string(kPictureAllocationLimitMB) + " MB",
                       {header_.Width, header_.Height, tenths, kPictureAllocationLimitMB});
  }
  fd_ = std::move(fd);
}

PictureSize ReadBitmapSize(const std::string& path) {
  const PictureFile file(path);
  if (file.empty()) return {};
  return {file.header().Width, file.header().Height};
}

}  // namespace brv
