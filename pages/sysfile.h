// The few file calls of pages/ that differ between the systems, with one
// meaning on both: sysfile_posix.cpp and sysfile_win.cpp, picked by the build.
#pragma once
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "fd.h"

namespace brv {

// Opens a file to read its bytes as they are (binary: no CR LF or Ctrl-Z
// rules), without blocking (a FIFO without a writer must not hang us), shared
// with readers and writers the way the platform's own programs share files.
// No descriptor, with errno set, when it does not open (a folder: EISDIR).
Fd OpenForReading(const std::string& path);

// Up to `size` bytes from `offset`, leaving the file position alone where the
// system can; -1 with errno set on failure.
std::int64_t ReadAt(int fd, void* data, std::size_t size, std::uint64_t offset);

// Modification and change times of a stat, in seconds and nanoseconds; a
// system that keeps whole seconds there gives 0 nanoseconds.
struct FileTime {
  std::int64_t Sec = 0;
  std::int64_t Nsec = 0;
  bool operator==(const FileTime&) const = default;
};
FileTime ModifiedTime(const struct stat& st);
FileTime ChangedTime(const struct stat& st);

}  // namespace brv
