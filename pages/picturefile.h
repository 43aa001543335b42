#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fd.h"
#include "foundpicture.h"
#include "window.h"

namespace brv {

// Largest picture we agree to decode; a header may claim anything.
inline constexpr int kPictureAllocationLimitMB = 64;

// The stamp of a regular file; none for anything else (a FIFO or a device is
// read every time) or when the file cannot be looked at.
std::optional<PictureStamp> StampOfPicture(const std::string& path);

// Where the picture a page file names is on disk. Page files come from
// systems that match names without regard to letter case, in their own code
// page, with "\" between folders: the path is tried as written, then as its
// name in UTF-8, then part by part without regard to letter case (an exact
// part wins, otherwise the first matching name in byte order).
std::optional<FoundPicture> FindPicture(std::string_view path);

// Whether two names are the same but for letter case (Latin, Greek and
// Cyrillic letters), each decoded as page file text is.
bool SameNameIgnoringCase(std::string_view a, std::string_view b);

// The parts of a bitmap's header that reading it depends on.
struct BitmapHeader {
  int Width = 0;
  int Height = 0;  // rows, whichever way they are stored
  int BitCount = 0;
  std::uint32_t Compression = 0;
  std::uint32_t InfoSize = 0;      // length of the information header
  std::uint64_t PixelStart = 0;    // where the pixel data starts in the file
  std::uint64_t PixelBytes = 0;    // how much of it there is to read
  std::uint64_t DecodedBytes = 0;  // what the decoded picture takes in memory
};

// A picture file opened for reading, without blocking and without taking
// the memory its header claims. A file of length 0, and a FIFO, a device or
// a socket (read like the page file: an empty file), is an empty picture.
// Throws PictureError naming the file: it cannot be opened, it is not a valid
// bitmap (pixel data shorter than the header says included), or it is too
// large to decode.
class PictureFile {
 public:
  explicit PictureFile(const std::string& path);
  PictureFile(const PictureFile&) = delete;
  PictureFile& operator=(const PictureFile&) = delete;

  bool empty() const { return !fd_; }
  int fd() const { return fd_.get(); }  // positioned at the start; -1 when empty
  std::uint64_t size() const { return size_; }
  const BitmapHeader& header() const { return header_; }
  const std::string& path() const { return path_; }

  // The errors this file gives when it cannot be opened after all, and when
  // its pixels do not decode after all.
  PictureError cannotOpen() const;
  PictureError invalid() const;

 private:
  std::string path_;
  Fd fd_;
  std::uint64_t size_ = 0;
  BitmapHeader header_;
};

// The picture's size from its header alone: what the window shows, without
// decoding the pixels.
PictureSize ReadBitmapSize(const std::string& path);

}  // namespace brv
