#pragma once
// The fuzz input as a real file that the code under test opens by path, just
// as it opens a page file or a bitmap: a memory file (/proc/self/fd/N),
// rewritten for every input, that leaves nothing behind. Writers need a real
// folder: Folder() is a private one, removed when the fuzzer exits normally.
#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "fd.h"

// A finding that is not a crash: a broken promise of the code under test.
#define BRV_FUZZ_CHECK(cond)                                                          \
  do {                                                                                \
    if (!(cond)) {                                                                    \
      std::fprintf(stderr, "check failed: %s at %s:%d\n", #cond, __FILE__, __LINE__); \
      std::abort();                                                                   \
    }                                                                                 \
  } while (0)

namespace brvfuzz {

class MemoryFile {
 public:
  explicit MemoryFile(const char* name) : fd_(::memfd_create(name, MFD_CLOEXEC)) {
    BRV_FUZZ_CHECK(fd_);
    path_ = "/proc/self/fd/" + std::to_string(fd_.get());
  }
  // Replaces the whole content and returns the path to open.
  const std::string& write(const std::uint8_t* data, std::size_t size) {
    BRV_FUZZ_CHECK(::ftruncate(fd_.get(), 0) == 0);
    std::size_t done = 0;
    while (done < size) {
      const ssize_t n = ::pwrite(fd_.get(), data + done, size - done, static_cast<off_t>(done));
      BRV_FUZZ_CHECK(n > 0);
      done += static_cast<std::size_t>(n);
    }
    return path_;
  }

 private:
  brv::Fd fd_;
  std::string path_;
};

inline void RemoveFolder(const std::string& folder) {
  if (DIR* d = ::opendir(folder.c_str())) {
    while (const dirent* e = ::readdir(d)) {
      const std::string name = e->d_name;
      if (name != "." && name != "..") ::unlink((folder + "/" + name).c_str());
    }
    ::closedir(d);
  }
  ::rmdir(folder.c_str());
}

// A folder of our own on a memory file system where there is one.
inline const std::string& Folder() {
  static const std::string folder = [] {
    struct stat st {};
    std::string pattern = (::stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode)) ? "/dev/shm" : "/tmp";
    pattern += "/brvfuzz.XXXXXX";
    BRV_FUZZ_CHECK(::mkdtemp(pattern.data()) != nullptr);
    return pattern;
  }();
  static const bool cleanup = [] { return std::atexit([] { RemoveFolder(Folder()); }) == 0; }();
  (void)cleanup;
  return folder;
}

inline void WriteFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
  const brv::Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  BRV_FUZZ_CHECK(fd);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd.get(), data + done, size - done);
    BRV_FUZZ_CHECK(n > 0);
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace brvfuzz
