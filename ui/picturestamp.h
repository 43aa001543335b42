#pragma once
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

namespace brv {

// What tells us a picture file still holds what we decoded from it: the same
// path, size, modification time and file (device and inode). Taken afresh at
// every show, so that a changed file is read again.
struct PictureStamp {
  std::string Path;
  dev_t Device = 0;
  ino_t Inode = 0;
  std::int64_t Size = 0;
  std::int64_t ModifiedSec = 0;
  std::int64_t ModifiedNsec = 0;

  bool operator==(const PictureStamp&) const = default;
};

// The stamp of a regular file; none for anything else (a FIFO or a device is
// read every time) or when the file cannot be looked at.
std::optional<PictureStamp> StampOfPicture(const std::string& path);

}  // namespace brv
