#include "singleinstance.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>

namespace brv {

namespace {

constexpr std::size_t kMaxNameLength = 255;
// Long enough for a busy running copy to accept, short enough that a second
// start never lingers.
constexpr long kConnectTimeoutUs = 250'000;

// A folder of ours that nobody else may enter. followLinks is for the folder
// the environment names; the one we make ourselves must not be a link.
bool IsPrivateFolder(const std::string& path, bool followLinks) {
  struct stat st {};
  const int rc = followLinks ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
  return rc == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

// File-name characters kept as they are; everything else is %XX, so that two
// different titles never share a socket.
std::string EncodeTitle(const std::string& title) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  for (const unsigned char c : title) {
    const bool plain =
        (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 0xF];
    }
  }
  return out;
}

std::uint64_t Fnv1a(const std::string& text) {
  std::uint64_t h = 14695981039346656037ull;
  for (const unsigned char c : text) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

// A POSIX lock belongs to the process: a second descriptor of ours would
// not conflict with it, and closing that one would drop it. So the markers
// this process holds are kept here, and a second one counts as running. A
// forked child has a copy of the list but not the locks: each entry names
// the process that holds it.
std::mutex heldMutex;
std::map<std::string, pid_t> heldPaths;

bool HeldHere(const std::string& path) {
  const auto it = heldPaths.find(path);
  return it != heldPaths.end() && it->second == ::getpid();
}

// A write lock on the whole file. A record lock, not flock(): it belongs to
// this process alone, so a child forked by a library (and stuck before its
// exec) never keeps it.
struct flock WholeFile(short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  return lock;
}

bool ValidName(const std::string& exeName) {
  return !exeName.empty() && exeName.size() <= kMaxNameLength && exeName.find('/') == std::string::npos &&
         exeName != "." && exeName != "..";
}

std::string FallbackFolderPath(const std::string& parent) {
  return parent + "/brvintro-" + std::to_string(::getuid());
}

}  // namespace

bool PeerIsUser(int fd, uid_t uid) {
  struct ucred cred {};
  socklen_t len = sizeof cred;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && len == sizeof cred && cred.uid == uid;
}

std::string OwnProgramFileName() {
  char path[4096];
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path);
  if (n <= 0 || static_cast<std::size_t>(n) >= sizeof path) return {};
  std::string full(path, static_cast<std::size_t>(n));
  std::string name = full.substr(full.rfind('/') + 1);
  if (name.size() > kMaxNameLength) name.resize(kMaxNameLength);
  return name;
}

std::string PrivateRuntimeFolder(const char* xdgRuntimeDir, const std::string& fallbackParent) {
  if (xdgRuntimeDir && xdgRuntimeDir[0] == '/' && IsPrivateFolder(xdgRuntimeDir, true)) return xdgRuntimeDir;
  const std::string own = FallbackFolderPath(fallbackParent);
  if (::mkdir(own.c_str(), 0700) != 0 && errno != EEXIST) return {};
  return IsPrivateFolder(own, false) ? own : std::string();
}

namespace {

std::string Absolute(const char* path) { return path && path[0] == '/' ? path : ""; }

std::string HomeFolder() {
  if (const std::string home = Absolute(std::getenv("HOME")); !home.empty()) return home;
  const passwd* pw = ::getpwuid(::getuid());
  return pw ? Absolute(pw->pw_dir) : "";
}

// A folder of ours that nobody else may enter, made when missing (its
// parent too: a fresh home has no cache folder); "" when it cannot be.
std::string MadePrivate(const std::string& folder) {
  if (folder.empty()) return {};
  const std::string parent = folder.substr(0, folder.rfind('/'));
  if (!parent.empty() && ::mkdir(parent.c_str(), 0700) != 0 && errno != EEXIST) return {};
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
  return IsPrivateFolder(folder, false) ? folder : std::string();
}

// The runtime folder the environment names, when it is a private one of ours.
std::string RuntimeFolder(const MarkerPlaces& places) {
  const std::string xdg = Absolute(places.xdgRuntimeDir);
  return !xdg.empty() && IsPrivateFolder(xdg, true) ? xdg : std::string();
}

}  // namespace

MarkerPlaces MarkerPlaces::FromEnvironment() {
  MarkerPlaces places{std::getenv("XDG_RUNTIME_DIR"), "/tmp"};
  const std::string home = HomeFolder();
  places.homeFolder = home;
  places.cacheFolder = Absolute(std::getenv("XDG_CACHE_HOME"));
  if (places.cacheFolder.empty() && !home.empty()) places.cacheFolder = home + "/.cache";
  // A private TMPDIR is the user's own; a shared one is /tmp again.
  if (const std::string tmp = Absolute(std::getenv("TMPDIR")); !tmp.empty() && IsPrivateFolder(tmp, true))
    places.fallbackParent = tmp;
  return places;
}

std::vector<std::string> MarkerPlaces::SharedFolders() const {
  std::vector<std::string> out;
  if (!cacheFolder.empty()) out.push_back(cacheFolder + "/brvintro");
  if (!homeFolder.empty()) out.push_back(homeFolder + "/.brvintro");
  out.push_back(FallbackFolderPath(fallbackParent));
  return out;
}

InstanceMarker InstanceMarker::Acquire() {
  return Acquire(OwnProgramFileName(), MarkerPlaces::FromEnvironment());
}

InstanceMarker InstanceMarker::Acquire(const std::string& exeName, const MarkerPlaces& places) {
  InstanceMarker marker;
  if (const std::string runtime = RuntimeFolder(places); !runtime.empty()) {
    marker = Acquire(exeName, runtime);
    if (marker.alreadyRunning_) return marker;
  }
  // The first of the user's own places that takes the marker (the runtime
  // folder may be read-only, full or without locks), and every later one
  // that is already there: a copy that found an earlier one unusable when
  // it started holds a later one.
  bool shared = false;
  for (const std::string& place : places.SharedFolders()) {
    const std::string folder = shared ? (IsPrivateFolder(place, false) ? place : "") : MadePrivate(place);
    if (folder.empty()) continue;
    InstanceMarker here = Acquire(exeName, folder);
    if (here.alreadyRunning_) return here;
    if (!here.fd_) continue;
    shared = true;
    if (marker.fd_) {
      marker.hold(std::move(here));
    } else {
      marker = std::move(here);
    }
  }
  return marker;
}

void InstanceMarker::hold(InstanceMarker&& more) { more_.push_back(std::move(more)); }

InstanceMarker InstanceMarker::Acquire(const std::string& exeName, const std::string& folder) {
  InstanceMarker marker;
  if (!ValidName(exeName) || folder.empty()) return marker;
  const std::string path = folder + "/" + exeName;
  const std::lock_guard<std::mutex> guard(heldMutex);
  if (HeldHere(path)) {
    marker.alreadyRunning_ = true;
    marker.exeName_ = exeName;
    marker.folder_ = folder;
    return marker;
  }
  Fd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd) return marker;
  struct flock lock = WholeFile(F_WRLCK);
  int rc;
  do {
    rc = ::fcntl(fd.get(), F_SETLK, &lock);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0 && errno != EAGAIN && errno != EACCES) return marker;
  marker.alreadyRunning_ = rc != 0;
  if (rc == 0) heldPaths[path] = ::getpid();
  marker.fd_ = std::move(fd);
  marker.exeName_ = exeName;
  marker.folder_ = folder;
  return marker;
}

void InstanceMarker::release() {
  more_.clear();
  if (!fd_) return;
  if (!alreadyRunning_) {
    const std::lock_guard<std::mutex> guard(heldMutex);
    if (HeldHere(folder_ + "/" + exeName_)) heldPaths.erase(folder_ + "/" + exeName_);
  }
  fd_.reset();
}

InstanceMarker::InstanceMarker(InstanceMarker&& other) noexcept
    : fd_(std::move(other.fd_)),
      more_(std::move(other.more_)),
      alreadyRunning_(std::exchange(other.alreadyRunning_, false)),
      exeName_(std::move(other.exeName_)),
      folder_(std::move(other.folder_)) {}

InstanceMarker& InstanceMarker::operator=(InstanceMarker&& other) noexcept {
  if (this != &other) {
    release();
    fd_ = std::move(other.fd_);
    more_ = std::move(other.more_);
    alreadyRunning_ = std::exchange(other.alreadyRunning_, false);
    exeName_ = std::move(other.exeName_);
    folder_ = std::move(other.folder_);
  }
  return *this;
}

InstanceMarker::~InstanceMarker() { release(); }

bool CopyRunning(const std::string& exeName, const MarkerPlaces& places) {
  if (!ValidName(exeName)) return false;
  std::vector<std::string> folders{RuntimeFolder(places)};
  for (const std::string& place : places.SharedFolders())
    if (IsPrivateFolder(place, false)) folders.push_back(place);
  for (const std::string& folder : folders) {
    if (folder.empty()) continue;
    const std::string path = folder + "/" + exeName;
    // Ours: opening and closing it here would drop our own lock.
    const std::lock_guard<std::mutex> guard(heldMutex);
    if (HeldHere(path)) return true;
    // Where the marker cannot be opened, a start goes on to the next folder.
    Fd fd(::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (!fd) continue;
    struct flock lock = WholeFile(F_WRLCK);
    if (::fcntl(fd.get(), F_GETLK, &lock) != 0) continue;
    if (lock.l_type != F_UNLCK) return true;
  }
  return false;
}

std::vector<std::string> InstanceMarker::socketPaths(const std::string& title) const {
  std::vector<std::string> out;
  if (const std::string own = socketPath(title); !own.empty()) out.push_back(own);
  for (const InstanceMarker& m : more_)
    if (const std::string path = m.socketPath(title); !path.empty()) out.push_back(path);
  return out;
}

void InstanceMarker::announce(const std::string& socket) const {
  const std::string line = socket + "\n";
  if (fd_ && ::ftruncate(fd_.get(), 0) == 0) {
    [[maybe_unused]] const ssize_t n = ::pwrite(fd_.get(), line.data(), line.size(), 0);
  }
  for (const InstanceMarker& m : more_) m.announce(socket);
}

std::string InstanceMarker::announced() const {
  char text[sizeof(sockaddr_un::sun_path) + 1];
  const ssize_t n = fd_ ? ::pread(fd_.get(), text, sizeof text, 0) : -1;
  if (n <= 1 || text[n - 1] != '\n' || text[0] != '/') return {};
  return std::string(text, static_cast<std::size_t>(n - 1));
}

bool InstanceMarker::stillRunning() const {
  struct flock lock = WholeFile(F_WRLCK);
  return fd_ && ::fcntl(fd_.get(), F_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
}

std::string InstanceMarker::socketPath(const std::string& title) const {
  if (folder_.empty() || exeName_.empty()) return {};
  std::string path = folder_ + "/" + exeName_ + "." + EncodeTitle(title) + ".sock";
  if (path.size() < sizeof(sockaddr_un::sun_path)) return path;
  // Too long for a socket address: a fixed-length name from the same two parts.
  char hashed[40];
  std::snprintf(hashed, sizeof hashed, "/%016llx.sock",
                static_cast<unsigned long long>(Fnv1a(exeName_ + '\0' + title)));
  path = folder_ + hashed;
  return path.size() < sizeof(sockaddr_un::sun_path) ? path : std::string();
}

namespace {

constexpr std::string_view kStartupIdKey = "startup-id ";
constexpr std::string_view kActivationTokenKey = "activation-token ";

bool UsableHint(std::string_view value) {
  if (value.empty() || value.size() > kMaxHintLength) return false;
  for (const char c : value)
    if (c < 0x21 || c > 0x7e) return false;
  return true;
}

}  // namespace

ActivationHint ActivationHintFromEnvironment() {
  const char* startupId = std::getenv("DESKTOP_STARTUP_ID");
  const char* token = std::getenv("XDG_ACTIVATION_TOKEN");
  return ActivationHint{startupId ? startupId : "", token ? token : ""};
}

std::string ComeForwardRequest(const ActivationHint& hint) {
  std::string request = kComeForwardRequest;
  if (UsableHint(hint.startupId)) request.append(kStartupIdKey).append(hint.startupId) += '\n';
  if (UsableHint(hint.activationToken))
    request.append(kActivationTokenKey).append(hint.activationToken) += '\n';
  return request;
}

std::optional<ActivationHint> ParseComeForwardRequest(std::string_view message) {
  const std::string_view first = kComeForwardRequest;
  if (message.substr(0, first.size()) != first) return std::nullopt;
  message.remove_prefix(first.size());
  ActivationHint hint;
  bool haveStartupId = false;
  bool haveToken = false;
  while (!message.empty()) {
    const std::size_t end = message.find('\n');
    if (end == std::string_view::npos) return std::nullopt;
    const std::string_view line = message.substr(0, end);
    message.remove_prefix(end + 1);
    if (line.substr(0, kStartupIdKey.size()) == kStartupIdKey && !haveStartupId) {
      hint.startupId = line.substr(kStartupIdKey.size());
      haveStartupId = true;
      if (!UsableHint(hint.startupId)) return std::nullopt;
    } else if (line.substr(0, kActivationTokenKey.size()) == kActivationTokenKey && !haveToken) {
      hint.activationToken = line.substr(kActivationTokenKey.size());
      haveToken = true;
      if (!UsableHint(hint.activationToken)) return std::nullopt;
    } else {
      return std::nullopt;
    }
  }
  return hint;
}

namespace {

bool SendTo(const std::string& path, const ActivationHint& hint) {
  if (path.empty() || path.size() >= sizeof(sockaddr_un::sun_path)) return false;
  const Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) return false;
  // A local connect waits only while the running copy's queue is full; the
  // send timeout bounds that wait and the write.
  timeval timeout{0, kConnectTimeoutUs};
  ::setsockopt(fd.get(), SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return false;
  if (!PeerIsUser(fd.get(), ::getuid())) return false;
  const std::string request = ComeForwardRequest(hint);
  // Far below the socket's buffer: one send takes it whole or fails.
  return ::send(fd.get(), request.data(), request.size(), MSG_NOSIGNAL) ==
         static_cast<ssize_t>(request.size());
}

}  // namespace

bool SendComeForward(const InstanceMarker& marker, const std::string& title, const ActivationHint& hint,
                     long waitMs) {
  // How often a copy that is still starting is asked again.
  constexpr long kPauseMs = 20;
  for (long waited = 0;; waited += kPauseMs) {
    // Where the running copy said it listens, else beside the marker.
    const std::string announced = marker.announced();
    if (SendTo(announced.empty() ? marker.socketPath(title) : announced, hint)) return true;
    if (waited >= waitMs || !marker.stillRunning()) return false;
    timespec pause{0, kPauseMs * 1'000'000};
    ::nanosleep(&pause, nullptr);
  }
}

}  // namespace brv
