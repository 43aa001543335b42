/*
 * Opens files, reads them at an offset and takes their times to the nanosecond, straight through
 * POSIX calls that set errno themselves when they fail.
 */
#include <fcntl.h>
#include <unistd.h>

#include "sysfile.h"

namespace brv {

Fd OpenForReading(const std::string& path) { return Fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)); }

std::int64_t ReadAt(int fd, void* data, std::size_t size, std::uint64_t offset) {
  return ::pread(fd, data, size, static_cast<off_t>(offset));
}

FileTime ModifiedTime(const struct stat& st) { return {st.st_mtim.tv_sec, st.st_mtim.tv_nsec}; }
FileTime ChangedTime(const struct stat& st) { return {st.st_ctim.tv_sec, st.st_ctim.tv_nsec}; }

}  // namespace brv
