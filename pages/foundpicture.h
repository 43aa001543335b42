#pragma once
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

namespace brv {

// What tells us a picture file still holds what we decoded from it: the same
// path, file (device and inode), size, modification time and change time.
// The change time moves with every write, rename or time set, so a file
// replaced by one of the same size and modification time (a copy that keeps
// the times, a file system with 2-second times) has a stamp of its own.
struct PictureStamp {
  std::string Path;
  dev_t Device = 0;
  ino_t Inode = 0;
  std::int64_t Size = 0;
  std::int64_t ModifiedSec = 0;
  std::int64_t ModifiedNsec = 0;
  std::int64_t ChangedSec = 0;
  std::int64_t ChangedNsec = 0;

  bool operator==(const PictureStamp&) const = default;
};

// A picture file as it was found on disk.
struct FoundPicture {
  std::string Path;        // the bytes to open
  bool OtherCase = false;  // found only by matching names without regard to letter case
  // The file's stamp from the look that found it, so that finding and
  // stamping a picture take one look at the file; none for a FIFO or a
  // device, which is read at every show.
  std::optional<PictureStamp> Stamp;
};

}  // namespace brv
