#include "singleinstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <QByteArray>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace brv {

namespace {

constexpr std::size_t kMaxNameLength = 255;
// Long enough for a busy running copy to accept, short enough that a second
// start never lingers.
constexpr long kConnectTimeoutUs = 250'000;
// Room for the peers that connect while the window is busy; beyond the cap
// they are accepted and closed at once.
constexpr int kListenBacklog = 64;
// After running out of descriptors, how long before accepting again.
constexpr int kRetryAcceptMs = 100;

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

uid_t PeerUid(int fd, bool* ok) {
  struct ucred cred {};
  socklen_t len = sizeof cred;
  *ok = ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && len == sizeof cred;
  return cred.uid;
}

}  // namespace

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
  const std::string own = fallbackParent + "/brvintro-" + std::to_string(::getuid());
  if (::mkdir(own.c_str(), 0700) != 0 && errno != EEXIST) return {};
  return IsPrivateFolder(own, false) ? own : std::string();
}

std::string PrivateRuntimeFolder() { return PrivateRuntimeFolder(std::getenv("XDG_RUNTIME_DIR"), "/tmp"); }

InstanceMarker InstanceMarker::Acquire() { return Acquire(OwnProgramFileName(), PrivateRuntimeFolder()); }

InstanceMarker InstanceMarker::Acquire(const std::string& exeName, const std::string& folder) {
  InstanceMarker marker;
  if (exeName.empty() || exeName.size() > kMaxNameLength || exeName.find('/') != std::string::npos ||
      exeName == "." || exeName == ".." || folder.empty())
    return marker;
  const std::string path = folder + "/" + exeName;
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return marker;
  int rc;
  do {
    rc = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0 && errno != EWOULDBLOCK) {
    ::close(fd);
    return marker;
  }
  marker.fd_ = fd;
  marker.alreadyRunning_ = rc != 0;
  marker.exeName_ = exeName;
  marker.folder_ = folder;
  return marker;
}

InstanceMarker::InstanceMarker(InstanceMarker&& other) noexcept
    : fd_(other.fd_),
      alreadyRunning_(other.alreadyRunning_),
      exeName_(std::move(other.exeName_)),
      folder_(std::move(other.folder_)) {
  other.fd_ = -1;
  other.alreadyRunning_ = false;
}

InstanceMarker& InstanceMarker::operator=(InstanceMarker&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    alreadyRunning_ = other.alreadyRunning_;
    exeName_ = std::move(other.exeName_);
    folder_ = std::move(other.folder_);
    other.fd_ = -1;
    other.alreadyRunning_ = false;
  }
  return *this;
}

InstanceMarker::~InstanceMarker() {
  if (fd_ >= 0) ::close(fd_);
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

bool SendComeForward(const InstanceMarker& marker, const std::string& title, const ActivationHint& hint) {
  const std::string path = marker.socketPath(title);
  if (path.empty()) return false;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // A local connect waits only while the running copy's queue is full; the
  // send timeout bounds that wait and the write.
  timeval timeout{0, kConnectTimeoutUs};
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  bool sent = false;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
    bool ok = false;
    const uid_t peer = PeerUid(fd, &ok);
    const std::string request = ComeForwardRequest(hint);
    // Far below the socket's buffer: one send takes it whole or fails.
    if (ok && peer == ::getuid())
      sent = ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size());
  }
  ::close(fd);
  return sent;
}

// One accepted peer: its socket, the watch on it, its deadline and what it
// has sent so far.
class ComeForwardServer::Connection : public QObject {
 public:
  Connection(int fd, QObject* parent)
      : QObject(parent), fd_(fd), notifier_(fd, QSocketNotifier::Read, this), timer_(this) {
    timer_.setSingleShot(true);
  }
  ~Connection() override { close(); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  int fd() const { return fd_; }
  bool open() const { return fd_ >= 0; }
  void close() {
    if (fd_ < 0) return;
    // The watch goes before the descriptor it watches.
    notifier_.setEnabled(false);
    ::close(fd_);
    fd_ = -1;
    timer_.stop();
  }
  QSocketNotifier& notifier() { return notifier_; }
  QTimer& timer() { return timer_; }
  QByteArray& got() { return got_; }

 private:
  int fd_;
  QSocketNotifier notifier_;
  QTimer timer_;
  QByteArray got_;
};

ComeForwardServer::ComeForwardServer(QObject* parent) : QObject(parent), acceptedUid_(::getuid()) {}

ComeForwardServer::~ComeForwardServer() {
  if (listenFd_ < 0) return;
  acceptNotifier_->setEnabled(false);
  ::close(listenFd_);
  // We still hold the lock, so the file is ours to remove.
  ::unlink(path_.c_str());
}

bool ComeForwardServer::listen(const InstanceMarker& marker, const QString& title) {
  if (!marker.held() || listenFd_ >= 0) return false;
  const std::string path = marker.socketPath(title.toStdString());
  if (path.empty()) return false;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // We hold the lock, so a socket file here is left from a copy that died.
  ::unlink(path.c_str());
  // The file takes the socket's mode at bind: only we may connect.
  ::fchmod(fd, 0600);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd, kListenBacklog) != 0) {
    ::close(fd);
    return false;
  }
  listenFd_ = fd;
  path_ = path;
  acceptNotifier_ = new QSocketNotifier(fd, QSocketNotifier::Read, this);
  connect(acceptNotifier_, &QSocketNotifier::activated, this, &ComeForwardServer::accept);
  return true;
}

QString ComeForwardServer::socketPath() const { return QString::fromStdString(path_); }

void ComeForwardServer::accept() {
  for (;;) {
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        // The peer stays queued; waking on it again at once would spin.
        acceptNotifier_->setEnabled(false);
        QTimer::singleShot(kRetryAcceptMs, this, [this] { acceptNotifier_->setEnabled(true); });
      }
      return;
    }
    bool ok = false;
    const uid_t peer = PeerUid(fd, &ok);
    if (!ok || peer != acceptedUid_ || open_ >= kMaxConnections) {
      ::close(fd);
      emit dropped();
      continue;
    }
    ++open_;
    auto* connection = new Connection(fd, this);
    connect(&connection->timer(), &QTimer::timeout, this,
            [this, connection] { finish(connection, std::nullopt); });
    connect(&connection->notifier(), &QSocketNotifier::activated, this,
            [this, connection] { read(connection); });
    connection->timer().start(kTimeoutMs);
  }
}

void ComeForwardServer::read(Connection* connection) {
  if (!connection->open()) return;
  const QByteArray expected(kComeForwardRequest);
  QByteArray& got = connection->got();
  char buffer[kReadBound];
  for (;;) {
    const ssize_t n = ::recv(connection->fd(), buffer, sizeof buffer, MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;  // more may come
    if (n < 0) {
      finish(connection, std::nullopt);
      return;
    }
    // A request counts only once the peer has closed its side after it.
    if (n == 0) {
      finish(connection, ParseComeForwardRequest(std::string_view(got.constData(), got.size())));
      return;
    }
    got.append(buffer, static_cast<qsizetype>(n));
    const bool wrongStart =
        got.size() < expected.size() ? !expected.startsWith(got) : !got.startsWith(expected);
    if (got.size() > kReadBound || wrongStart) {
      finish(connection, std::nullopt);
      return;
    }
  }
}

void ComeForwardServer::finish(Connection* connection, const std::optional<ActivationHint>& heard) {
  if (!connection->open()) return;
  connection->close();
  --open_;
  // Called from the connection's own watch or timer: delete it afterwards.
  connection->deleteLater();
  if (heard)
    emit comeForward(QString::fromStdString(heard->startupId),
                     QString::fromStdString(heard->activationToken));
  else
    emit dropped();
}

}  // namespace brv
