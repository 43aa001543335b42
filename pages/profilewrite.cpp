// Writing one value of a profile file on POSIX systems: the new text by the
// rule of profileedit.cpp (every byte it does not have to change is kept),
// and the file replaced atomically wherever its folder lets us make a new
// file.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <string_view>

#include "fd.h"
#include "profile.h"

namespace brv {

namespace {

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// A link in a folder that others may write could have been put there by any
// of them to aim our write at a file only we may change: such a link is
// followed only when it is ours or root's.
bool MayFollow(const std::string& link, const struct stat& linkInfo) {
  if (linkInfo.st_uid == ::geteuid() || linkInfo.st_uid == 0) return true;
  struct stat folder {};
  if (::stat(FolderOf(link).c_str(), &folder) != 0) return false;
  return (folder.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// The file a write must replace: symbolic links followed to their final
// target, which need not exist yet. False for a link we may not follow.
bool ResolveTarget(const std::string& path, std::string& target) {
  target = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
    if (!MayFollow(target, st)) return false;
    std::string link(PATH_MAX, '\0');
    const ssize_t n = ::readlink(target.c_str(), link.data(), link.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= link.size()) return false;
    link.resize(static_cast<std::size_t>(n));
    target = link.front() == '/' ? link : FolderOf(target) + "/" + link;
  }
  return false;  // a loop of links
}

bool WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

mode_t NewFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return static_cast<mode_t>(0644 & ~mask);
}

// Our temporary files are ".NAME" + kTemporaryMark + six characters of
// mkstemp's: a name no other program makes, so nothing else in the folder is
// ever taken for one of ours (a host's ".Brivant.ini.backup", an rsync
// temporary ".Brivant.ini.AbC123").
constexpr std::string_view kTemporaryMark = ".brvintro-tmp.";
constexpr std::size_t kRandomLength = 6;

std::string TemporaryPrefix(const std::string& base) { return "." + base + std::string(kTemporaryMark); }

bool IsRandomPart(std::string_view s) {
  if (s.size() != kRandomLength) return false;
  for (const char c : s) {
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

// A writer that is killed leaves its temporary file behind. Every writer holds
// an exclusive lock on its own temporary file until it is renamed into place,
// and the kernel drops the lock of a process that dies, so a regular file of
// ours with our name that can be locked is a left-over: each write removes
// those first, and nothing else.
void RemoveLeftOvers(const std::string& folder, const std::string& prefix) {
  DIR* d = ::opendir(folder.c_str());
  if (!d) return;
  while (const dirent* e = ::readdir(d)) {
    const std::string_view name = e->d_name;
    if (!name.starts_with(prefix) || !IsRandomPart(name.substr(prefix.size()))) continue;
    const std::string path = folder + "/" + std::string(name);
    const Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!fd) continue;
    struct stat st {};
    if (::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
        ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) {
      ::unlink(path.c_str());
    }
  }
  ::closedir(d);
}

// A new temporary file, locked. Another writer's clean-up may remove it
// between its creation and the lock; then we make another. On failure errno
// tells why the file could not be made.
Fd MakeLockedTemporary(std::string& tmp, const std::string& pattern) {
  for (int attempt = 0; attempt < 5; ++attempt) {
    tmp = pattern;
    Fd fd(::mkstemp(tmp.data()));
    if (!fd) return fd;
    struct stat st {};
    if (::flock(fd.get(), LOCK_EX) == 0 && ::fstat(fd.get(), &st) == 0 && st.st_nlink > 0) return fd;
  }
  errno = EAGAIN;
  return Fd();
}

// How long a write waits for a lock another writer holds: ours hold it for
// a few milliseconds, and the window waits while it is held.
constexpr long kLockWaitMs = 1000;
constexpr long kLockPauseNs = 1'000'000;

long MillisecondsSince(const timespec& t0) {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return (now.tv_sec - t0.tv_sec) * 1000 + (now.tv_nsec - t0.tv_nsec) / 1'000'000;
}

bool LockWithin(int fd) {
  timespec t0{};
  ::clock_gettime(CLOCK_MONOTONIC, &t0);
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK && errno != EINTR) return false;
    if (MillisecondsSince(t0) >= kLockWaitMs) return false;
    timespec pause{0, kLockPauseNs};
    ::nanosleep(&pause, nullptr);
  }
}

// The lock every writer of the file takes, we and the host: an exclusive
// flock(2) on FILE.lock beside it. Not on the file itself: a write replaces
// it by a new file, and a lock on the old one would keep nobody out. The lock
// file stays, so that there is never a second one to lock.
enum class Lock { Held, None, Busy };

Lock TakeWriteLock(const std::string& path, Fd& fd) {
  fd.reset(::open((path + ".lock").c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644));
  // Where no lock file can be made (a folder that takes no new file), the
  // check of what was read still keeps out most changes.
  if (!fd) return Lock::None;
  return LockWithin(fd.get()) ? Lock::Held : Lock::Busy;
}

// What a replace found: written, or the file changed since it was read.
enum class Outcome { Written, Changed, Failed };

bool SameStamp(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
         a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// The file is still the one that was read (`old`), or still missing.
bool Unchanged(const std::string& target, const struct stat* old) {
  struct stat now {};
  if (::stat(target.c_str(), &now) != 0) return !old && errno == ENOENT;
  return old && SameStamp(now, *old);
}

// The folder takes no new file, but the file itself may be written: it is
// rewritten where it is, as the host's own writes do there. That is not
// atomic; room for a longer file is taken first, so that a full disk fails
// the write before any byte has changed.
Outcome RewriteInPlace(const std::string& target, std::string_view data, const struct stat& old) {
  Fd fd(::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (!fd) return Outcome::Failed;
  struct stat st {};
  // One writer at a time, and only the file that was read.
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || !LockWithin(fd.get())) return Outcome::Failed;
  if (::fstat(fd.get(), &st) != 0 || !SameStamp(st, old)) return Outcome::Changed;
  bool ok = true;
  if (static_cast<off_t>(data.size()) > st.st_size) {
    const int rc = ::fallocate(fd.get(), FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(data.size()));
    // A file system without the call still gets the write.
    ok = rc == 0 || errno == EOPNOTSUPP || errno == ENOSYS;
  }
  ok = ok && WriteAll(fd.get(), data) && ::ftruncate(fd.get(), static_cast<off_t>(data.size())) == 0 &&
       ::fsync(fd.get()) == 0;
  ok = ::close(fd.release()) == 0 && ok;
  return ok ? Outcome::Written : Outcome::Failed;
}

Outcome ReplaceAtomically(const std::string& target, std::string_view data, const struct stat* old) {
  const std::size_t slash = target.rfind('/');
  const std::string folder = FolderOf(target);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  const std::string prefix = TemporaryPrefix(base);
  RemoveLeftOvers(folder, prefix);
  std::string tmp;
  Fd fd = MakeLockedTemporary(tmp, folder + "/" + prefix + std::string(kRandomLength, 'X'));
  if (!fd) {
    const bool folderRefused = errno == EACCES || errno == EPERM;
    return folderRefused && old ? RewriteInPlace(target, data, *old) : Outcome::Failed;
  }
  bool ok = WriteAll(fd.get(), data);
  if (ok && old) {
    // Keep the owner where we may (a failure here is not a reason to fail).
    [[maybe_unused]] const int chowned = ::fchown(fd.get(), old->st_uid, old->st_gid);
  }
  ok = ok && ::fchmod(fd.get(), old ? (old->st_mode & 07777) : NewFileMode()) == 0;
  ok = ok && ::fsync(fd.get()) == 0;
  // Looked at last, so that a host that writes without the lock has the
  // least time to change the file unseen.
  const bool changed = ok && !Unchanged(target, old);
  // Renamed while still locked, so that no clean-up takes it for a left-over.
  ok = ok && !changed && ::rename(tmp.c_str(), target.c_str()) == 0;
  if (!ok) ::unlink(tmp.c_str());
  ok = ::close(fd.release()) == 0 && ok;
  if (changed) return Outcome::Changed;
  if (!ok) return Outcome::Failed;
  // The rename has happened; a folder that cannot be synced still holds it.
  const Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir) ::fsync(dir.get());
  return Outcome::Written;
}

// How often a write starts again when the file changed under it.
constexpr int kChangedAttempts = 20;

}  // namespace

bool WritePrivateProfileString(std::string_view section, std::string_view key, std::string_view value,
                               const std::string& path) {
  if (path.empty() || !WritableProfileEntry(section, key, value)) return false;
  std::string target;
  if (!ResolveTarget(path, target)) return false;
  Fd lock;
  if (TakeWriteLock(path, lock) == Lock::Busy) return false;  // rather no write than a lost one

  // A writer that ignores the lock may change the file while we write: then
  // it is read again and the change made anew.
  for (int attempt = 0; attempt < kChangedAttempts; ++attempt) {
    std::string old;
    struct stat info {};
    int error = 0;
    Fd held;
    const bool existed = ReadWholeFile(target, old, &info, error, &held);
    if (!existed && error != ENOENT) return false;
    // A device or a FIFO is no settings file.
    if (existed && !S_ISREG(info.st_mode)) return false;

    const std::string updated = ProfileWithValue(old, section, key, value);
    if (existed && updated == old) return true;
    switch (ReplaceAtomically(target, updated, existed ? &info : nullptr)) {
      case Outcome::Written:
        return true;
      case Outcome::Failed:
        return false;
      case Outcome::Changed:
        break;
    }
  }
  return false;
}

}  // namespace brv
