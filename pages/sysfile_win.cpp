/*
 * Opens files through CreateFileW, which lets the sharing be chosen, and hands them out as C
 * runtime descriptors, which ReadAt turns back into handles. System errors are mapped to errno
 * values, so that callers can treat both systems alike.
 */
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <limits>

#include "sysfile.h"
#include "wintext.h"

namespace brv {

Fd OpenForReading(const std::string& path) {
  const std::wstring wide = WideFromSystem(path);
  if (path.empty() || wide.empty()) {
    errno = ENOENT;
    return Fd();
  }
  // Asked first because CreateFileW, opened this way, refuses a folder with an access error, which
  // would come out as EACCES instead of EISDIR.
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    errno = EISDIR;
    return Fd();
  }
  // Shared for reading and writing, as the system's own profile functions
  // share the file, and for deleting too: a host may write or remove it
  // while we read it.
  HANDLE h = ::CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    errno = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME
                ? ENOENT
                : EACCES;
    return Fd();
  }
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), _O_RDONLY | _O_BINARY);
  // On success the descriptor owns the handle and closes it; only after a failure is it still ours
  // to close.
  if (fd < 0) ::CloseHandle(h);
  return Fd(fd);
}

std::int64_t ReadAt(int fd, void* data, std::size_t size, std::uint64_t offset) {
  HANDLE h = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
  if (h == INVALID_HANDLE_VALUE) {
    errno = EBADF;
    return -1;
  }
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  // The offset is split into two halves: 4294967301 (2^32 + 5) gives OffsetHigh 1 and Offset 5.
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD got = 0;
  const DWORD want = size > std::numeric_limits<DWORD>::max() ? std::numeric_limits<DWORD>::max()
                                                              : static_cast<DWORD>(size);
  if (!::ReadFile(h, data, want, &got, &at)) {
    // With an explicit offset, a read at or past the end fails with this code, where pread returns
    // 0.
    if (::GetLastError() == ERROR_HANDLE_EOF) return 0;
    errno = EIO;
    return -1;
  }
  return got;
}

FileTime ModifiedTime(const struct stat& st) { return {static_cast<std::int64_t>(st.st_mtime), 0}; }
FileTime ChangedTime(const struct stat& st) { return {static_cast<std::int64_t>(st.st_ctime), 0}; }

}  // namespace brv
