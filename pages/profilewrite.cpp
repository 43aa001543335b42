// Writing one value of a profile file on POSIX systems: the new text by the
// rule of profileedit.cpp (every byte it does not have to change is kept),
// and the file replaced atomically wherever its folder lets us make a new
// file.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <optional>
#include <string_view>

#include "fd.h"
#include "profile.h"
#include "profileline.h"
#include "profilestream.h"
#include "text.h"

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

constexpr long kLockPauseNs = 1'000'000;

// One writer at a time on the file itself, for a rewrite in place: waits at
// most a second, as the host's own writers hold it for milliseconds.
bool LockWithin(int fd) {
  for (int tries = 0; tries < 1000; ++tries) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK && errno != EINTR) return false;
    timespec pause{0, kLockPauseNs};
    ::nanosleep(&pause, nullptr);
  }
  return false;
}

// The lock taken around a change (below). Let go when the object goes.
enum class LockState {
  Held,
  Busy,        // another writer holds it
  Unusable,    // the lock file cannot be taken (a link, a folder, not ours ...)
  NoLockFile,  // none there, and the folder takes no new file: nobody can hold it
};
struct LockAttempt {
  LockState state = LockState::Busy;
  std::string why;  // the lock file, and for Unusable why it cannot be taken
};
class WriteLock {
 public:
  WriteLock() = default;
  WriteLock(const WriteLock&) = delete;
  WriteLock& operator=(const WriteLock&) = delete;
  ~WriteLock();
  // One try, without waiting.
  LockAttempt Try(const std::string& path);

 private:
  Fd fd_;
  bool named_ = false;  // our name is in the file
};

// The lock every writer of the file takes, we and the host: an exclusive
// flock(2) on FILE.lock beside it, and what Qt's QLockFile (which QSettings
// takes on that same name) sees as a live lock while we hold it: the file
// names our process, host and program. Not on the file itself: a write
// replaces it by a new file, and a lock on the old one would keep nobody
// out. We never remove the lock file, so that a host's flock on it always
// locks the one file there is; let go, it is left empty and dated long ago,
// which QLockFile takes for a stale lock: it removes it and makes its own
// at once instead of waiting half a minute for it to age.
constexpr std::string_view kLockSuffix = ".lock";
// QLockFile's own default: a lock file left unchanged longer than this is stale.
constexpr time_t kQtStaleSeconds = 30;

std::string OwnProgramName() {
  char exe[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return {};
  const std::string_view full(exe, static_cast<std::size_t>(n));
  return std::string(full.substr(full.rfind('/') + 1));
}

std::string HostName() {
  char name[HOST_NAME_MAX + 1] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

// A QLockFile holder names itself in the lock file: "PID\nPROGRAM\nHOST\n".
// Its flock on the file is its lock as long as it has one; between its
// close and its removal of the file, and where flock does not work, the
// process named is: alive, on this host, not us, and the file fresh.
bool NamesALiveHolder(int fd, const struct stat& st) {
  char text[512];
  const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
  if (n <= 0) return false;
  const std::string_view all(text, static_cast<std::size_t>(n));
  const std::size_t first = all.find('\n');
  if (first == std::string_view::npos) return false;
  const std::string pidText(all.substr(0, first));
  char* end = nullptr;
  const long pid = std::strtol(pidText.c_str(), &end, 10);
  if (pid <= 0 || end == pidText.c_str() || *end != '\0' || pid == ::getpid()) return false;
  const std::string_view rest = all.substr(first + 1);
  const std::size_t second = rest.find('\n');
  if (second != std::string_view::npos) {
    const std::string_view host = rest.substr(second + 1, rest.find('\n', second + 1) - second - 1);
    if (!host.empty() && host != HostName()) return false;  // another machine's: its liveness is unknown
  }
  if (::time(nullptr) - st.st_mtim.tv_sec > kQtStaleSeconds) return false;
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

// Why a lock file is of no use, in words for the user.
std::string Unusable(int error) {
  switch (error) {
    case ELOOP:
      return "it is a symbolic link";
    case EISDIR:
      return "it is a folder";
    case EACCES:
    case EPERM:
      return "it may not be opened for writing (its owner or mode)";
    default:
      return std::strerror(error);
  }
}

}  // namespace

WriteLock::~WriteLock() {
  if (!fd_ || !named_) return;
  // Idle: empty and dated 1970, so that QLockFile takes it for stale.
  [[maybe_unused]] const int truncated = ::ftruncate(fd_.get(), 0);
  const timespec longAgo[2] = {{0, UTIME_OMIT}, {1, 0}};
  ::futimens(fd_.get(), longAgo);
}

LockAttempt WriteLock::Try(const std::string& path) {
  const std::string lockPath = path + std::string(kLockSuffix);
  constexpr int kFlags = O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
  for (int round = 0; round < 5; ++round) {
    Fd fd(::open(lockPath.c_str(), kFlags | O_CREAT | O_EXCL, 0644));
    int error = errno;
    bool named = static_cast<bool>(fd);
    if (!fd && error == EEXIST) {
      fd.reset(::open(lockPath.c_str(), kFlags));
      error = errno;
      named = static_cast<bool>(fd);
      // Another user's lock file that we may only read (a host once run with
      // sudo) still takes the flock, though it cannot name us.
      if (!fd && error == EACCES) {
        fd.reset(::open(lockPath.c_str(), (kFlags & ~O_RDWR) | O_RDONLY));
        error = fd ? EACCES : errno;
      }
    }
    if (!fd) {
      if (error == ENOENT) continue;  // removed by a QLockFile between our two opens
      // A folder that takes no new file, without a lock file: nobody can
      // hold a lock there, and the file itself is locked for the write.
      if (error == EACCES || error == EROFS) {
        struct stat st {};
        if (::lstat(lockPath.c_str(), &st) != 0 && errno == ENOENT) return {LockState::NoLockFile, {}};
      }
      return {LockState::Unusable, lockPath + ": " + Unusable(error)};
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return {LockState::Unusable, lockPath + ": " + std::strerror(errno)};
    if (!S_ISREG(st.st_mode)) return {LockState::Unusable, lockPath + ": it is not a regular file"};
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
      if (errno == EWOULDBLOCK || errno == EINTR) return {LockState::Busy, lockPath};
      return {LockState::Unusable, lockPath + ": " + std::strerror(errno)};
    }
    // Locked; but a QLockFile may have removed the file just before, and
    // then our lock is on a file nobody else will ever look at.
    struct stat now {};
    if (::stat(lockPath.c_str(), &now) != 0 || now.st_dev != st.st_dev || now.st_ino != st.st_ino) continue;
    if (NamesALiveHolder(fd.get(), st)) return {LockState::Busy, lockPath};
    if (named) {
      const std::string us = std::to_string(::getpid()) + "\n" + OwnProgramName() + "\n" + HostName() + "\n";
      named = ::ftruncate(fd.get(), 0) == 0 &&
              ::pwrite(fd.get(), us.data(), us.size(), 0) == static_cast<ssize_t>(us.size());
    }
    fd_ = std::move(fd);
    named_ = named;
    return {LockState::Held, {}};
  }
  return {LockState::Busy, lockPath};
}

namespace {

// What a replace found: written, the file changed since it was read, or the
// folder takes no new file.
enum class Outcome { Written, Changed, Failed, FolderRefused };

// Writes the new file's bytes to a descriptor.
using Producer = std::function<bool(int fd)>;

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

Outcome ReplaceAtomically(const std::string& target, const Producer& produce, const struct stat* old) {
  const std::size_t slash = target.rfind('/');
  const std::string folder = FolderOf(target);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  const std::string prefix = TemporaryPrefix(base);
  RemoveLeftOvers(folder, prefix);
  std::string tmp;
  Fd fd = MakeLockedTemporary(tmp, folder + "/" + prefix + std::string(kRandomLength, 'X'));
  if (!fd) {
    const bool folderRefused = errno == EACCES || errno == EPERM;
    return folderRefused && old ? Outcome::FolderRefused : Outcome::Failed;
  }
  bool ok = produce(fd.get());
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

// The one change to a file: `remove` bytes at `at` give way to `insert`.
struct Edit {
  std::uint64_t at = 0;
  std::uint64_t remove = 0;
  std::string insert;
};

// Where the value goes in a UTF-8 file, read as a stream from `fd`: the same
// change WithValue makes, found without holding the file in memory.
std::optional<Edit> PlanEdit(int fd, std::uint64_t size, std::string_view section, std::string_view key,
                             std::string_view value) {
  char mark[3] = {};
  const std::uint64_t start =
      ::pread(fd, mark, sizeof mark, 0) == 3 && std::string_view(mark, 3) == kBom ? kBom.size() : 0;
  std::string eol = "\n";
  bool first = true;
  bool in = false;
  LineStream::Place after;  // the header or the section's last key
  std::optional<Edit> edit;
  const std::string keyLine = std::string(key) + "=" + std::string(value);
  LineStream* stream = nullptr;
  LineStream lines(
      [&](const LineStream::Place& place, std::string_view text) {
        if (first) {
          // New lines follow the file's first line end.
          first = false;
          if (place.next == place.end + 2) eol = "\r\n";
          stream->everyLine(false);
        }
        const ParsedLine p = ParseLine(text);
        if (!in) {
          in = p.kind == LineKind::Header && SameName(p.name, section);
          after = place;
          stream->everyLine(in);
          return true;
        }
        if (p.kind == LineKind::Header) return false;
        if (p.kind != LineKind::Key) return true;
        if (!SameName(p.name, key)) {
          after = place;
          return true;
        }
        if (p.hasValue()) {
          const std::uint64_t from = place.begin + p.valueStart;
          edit = Edit{from, place.end - from, std::string(value)};
        } else {
          std::string added = "=";  // in order: GCC 12 takes "=" + string for an overlap
          added += value;
          edit = Edit{place.end, 0, std::move(added)};
        }
        return false;
      },
      start);
  stream = &lines;
  std::string piece(64 * 1024, '\0');
  for (std::uint64_t offset = start; offset < size;) {
    const ssize_t n = ::pread(fd, piece.data(), std::min<std::uint64_t>(piece.size(), size - offset),
                              static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    offset += static_cast<std::uint64_t>(n);
    if (!lines.feed(std::string_view(piece.data(), static_cast<std::size_t>(n)))) break;
  }
  lines.finish();
  if (edit) return edit;
  if (in) {
    // A new key goes under the section's last key, or its header.
    if (after.hasLineEnd()) return Edit{after.next, 0, keyLine + eol};
    return Edit{after.next, 0, eol + keyLine + eol};
  }
  std::string tail;
  if (size > start) {
    char last = 0;
    if (::pread(fd, &last, 1, static_cast<off_t>(size - 1)) != 1) return std::nullopt;
    if (last != '\n' && last != '\r') tail = eol;
  }
  return Edit{size, 0, tail + "[" + std::string(section) + "]" + eol + keyLine + eol};
}

// The change would leave the file as it is.
bool ChangesNothing(int fd, const Edit& edit) {
  if (edit.remove != edit.insert.size()) return false;
  std::string now(edit.insert.size(), '\0');
  return ::pread(fd, now.data(), now.size(), static_cast<off_t>(edit.at)) == static_cast<ssize_t>(now.size()) &&
         now == edit.insert;
}

// `length` bytes of `from` at `offset` appended to `to`, in blocks.
bool CopyRange(int from, int to, std::uint64_t offset, std::uint64_t length) {
  std::string block(64 * 1024, '\0');
  while (length > 0) {
    const ssize_t n = ::pread(from, block.data(), std::min<std::uint64_t>(block.size(), length),
                              static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;  // the file shrank: it changed, and is read again
    if (!WriteAll(to, std::string_view(block.data(), static_cast<std::size_t>(n)))) return false;
    offset += static_cast<std::uint64_t>(n);
    length -= static_cast<std::uint64_t>(n);
  }
  return true;
}

// How often a write starts again when the file changed under it.
constexpr int kChangedAttempts = 20;

// The file is there and we may not write it; root is refused only by a file
// that no one may write.
bool ReadOnlyFile(const std::string& target) {
  struct stat st {};
  if (::stat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (::geteuid() == 0) return (st.st_mode & 0222) == 0;
  return ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0 && errno == EACCES;
}

}  // namespace

WriteResult TryWritePrivateProfileString(std::string_view section, std::string_view key,
                                         std::string_view value, const std::string& path) {
  const WriteResult failed{WriteStatus::Failed, {}};
  if (path.empty() || !WritableProfileEntry(section, key, value)) return failed;
  std::string target;
  if (!ResolveTarget(path, target)) return failed;
  // A read-only file stays as it is, as the platform's writer leaves it:
  // a rename would replace it all the same.
  if (ReadOnlyFile(target)) return failed;
  WriteLock lock;
  const LockAttempt taken = lock.Try(path);
  // Never without the lock: rather a write later than a host's update lost.
  if (taken.state == LockState::Busy) return {WriteStatus::LockBusy, taken.why};
  if (taken.state == LockState::Unusable) return {WriteStatus::LockUnusable, taken.why};

  // A writer that ignores the lock may change the file while we write: then
  // it is read again and the change made anew.
  for (int attempt = 0; attempt < kChangedAttempts; ++attempt) {
    struct stat info {};
    // Kept open, so that its inode number is not given to another file while
    // the stamps are compared.
    const Fd held(::open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    const bool existed = static_cast<bool>(held);
    if (!existed && errno != ENOENT) return failed;
    if (existed && ::fstat(held.get(), &info) != 0) return failed;
    // A folder, a device or a FIFO is no settings file.
    if (existed && !S_ISREG(info.st_mode)) return failed;

    Outcome outcome = Outcome::Failed;
    char start[kUtf16BomSize] = {};
    const bool utf16 = existed && ::pread(held.get(), start, sizeof start, 0) == sizeof start &&
                       Utf16ByteOrder(std::string_view(start, sizeof start));
    if (existed && !utf16) {
      // Streamed: the memory does not grow with the file (a 2 GB file took
      // 6.3 GB read whole).
      const std::optional<Edit> edit =
          PlanEdit(held.get(), static_cast<std::uint64_t>(info.st_size), section, key, value);
      if (!edit) return failed;
      if (ChangesNothing(held.get(), *edit)) return {WriteStatus::Written, {}};
      const std::uint64_t size = static_cast<std::uint64_t>(info.st_size);
      outcome = ReplaceAtomically(
          target,
          [&](int out) {
            return CopyRange(held.get(), out, 0, edit->at) && WriteAll(out, edit->insert) &&
                   CopyRange(held.get(), out, edit->at + edit->remove, size - edit->at - edit->remove);
          },
          &info);
    } else {
      // A new file, or a UTF-16 one, which is rewritten whole.
      std::string old;
      int error = 0;
      if (existed && !ReadWholeFile(target, old, nullptr, error)) return failed;
      const std::string updated = ProfileWithValue(old, section, key, value);
      if (existed && updated == old) return {WriteStatus::Written, {}};
      outcome = ReplaceAtomically(target, [&](int out) { return WriteAll(out, updated); },
                                  existed ? &info : nullptr);
    }
    if (outcome == Outcome::FolderRefused) {
      // In place, the new file is made in memory: this only happens in a
      // folder that takes no new file.
      std::string old;
      int error = 0;
      if (!ReadWholeFile(target, old, nullptr, error)) return failed;
      outcome = RewriteInPlace(target, ProfileWithValue(old, section, key, value), info);
    }
    switch (outcome) {
      case Outcome::Written:
        return {WriteStatus::Written, {}};
      case Outcome::Changed:
        break;
      default:
        return failed;
    }
  }
  return failed;
}

bool WritePrivateProfileString(std::string_view section, std::string_view key, std::string_view value,
                               const std::string& path) {
  for (int tries = 0;; ++tries) {
    const WriteResult result = TryWritePrivateProfileString(section, key, value, path);
    if (result.status == WriteStatus::Written) return true;
    if (result.status == WriteStatus::Failed || tries == 1000) return false;
    timespec pause{0, kLockPauseNs};
    ::nanosleep(&pause, nullptr);
  }
}

}  // namespace brv
