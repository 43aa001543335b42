#include "comeforward.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QByteArray>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cstring>

namespace brv {

namespace {

// Room for the peers that connect while the window is busy.
constexpr int kListenBacklog = 64;
// After running out of descriptors, how long before accepting again.
constexpr int kRetryAcceptMs = 100;

// A socket listening at `path`, which only we may connect to. We hold the
// lock, so a socket file there is left from a copy that died.
Fd Bound(const std::string& path) {
  Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!fd) return fd;
  ::unlink(path.c_str());
  // The file takes the socket's mode at bind.
  ::fchmod(fd.get(), 0600);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd.get(), kListenBacklog) != 0)
    return Fd();
  return fd;
}

}  // namespace

// One accepted peer: its socket, the watch on it, its deadline and what it
// has sent so far.
class ComeForwardServer::Connection : public QObject {
 public:
  Connection(Fd fd, QObject* parent)
      : QObject(parent), fd_(std::move(fd)), notifier_(fd_.get(), QSocketNotifier::Read, this), timer_(this) {
    timer_.setSingleShot(true);
  }
  ~Connection() override { close(); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  int fd() const { return fd_.get(); }
  bool open() const { return static_cast<bool>(fd_); }
  void close() {
    if (!fd_) return;
    // The watch goes before the descriptor it watches.
    notifier_.setEnabled(false);
    fd_.reset();
    timer_.stop();
  }
  QSocketNotifier& notifier() { return notifier_; }
  QTimer& timer() { return timer_; }
  QByteArray& got() { return got_; }

 private:
  Fd fd_;
  QSocketNotifier notifier_;
  QTimer timer_;
  QByteArray got_;
};

ComeForwardServer::ComeForwardServer(QObject* parent) : QObject(parent), acceptedUid_(::getuid()) {}

ComeForwardServer::~ComeForwardServer() {
  if (!listenFd_) return;
  acceptNotifier_->setEnabled(false);
  listenFd_.reset();
  // We still hold the lock, so the file is ours to remove.
  ::unlink(path_.c_str());
}

bool ComeForwardServer::listen(const InstanceMarker& marker, const QString& title) {
  if (!marker.held() || listenFd_) return false;
  // Beside the first marker that takes a socket: a runtime folder that lets
  // us lock an old marker may still refuse a new file.
  for (const std::string& path : marker.socketPaths(title.toStdString())) {
    Fd fd = Bound(path);
    if (!fd) continue;
    path_ = path;
    acceptNotifier_ = new QSocketNotifier(fd.get(), QSocketNotifier::Read, this);
    listenFd_ = std::move(fd);
    connect(acceptNotifier_, &QSocketNotifier::activated, this, &ComeForwardServer::accept);
    marker.announce(path_);
    return true;
  }
  return false;
}

QString ComeForwardServer::socketPath() const { return QString::fromStdString(path_); }

void ComeForwardServer::accept() {
  for (;;) {
    Fd fd(::accept4(listenFd_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
    if (!fd) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        // The peer stays queued; waking on it again at once would spin.
        acceptNotifier_->setEnabled(false);
        QTimer::singleShot(kRetryAcceptMs, this, [this] { acceptNotifier_->setEnabled(true); });
      }
      return;
    }
    if (!PeerIsUser(fd.get(), acceptedUid_)) {
      fd.reset();
      emit dropped();
      continue;
    }
    // Every slot is held by a peer that has not finished its request: the
    // one waiting longest goes, the newcomer may be a real second start.
    if (open_.size() >= static_cast<std::size_t>(kMaxConnections)) finish(open_.front(), std::nullopt);
    auto* connection = new Connection(std::move(fd), this);
    open_.push_back(connection);
    connect(&connection->timer(), &QTimer::timeout, this,
            [this, connection] { finish(connection, std::nullopt); });
    connect(&connection->notifier(), &QSocketNotifier::activated, this,
            [this, connection] { read(connection); });
    connection->timer().start(timeoutMs_);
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
  open_.erase(std::find(open_.begin(), open_.end(), connection));
  // Called from the connection's own watch or timer: delete it afterwards.
  connection->deleteLater();
  if (heard)
    emit comeForward(QString::fromStdString(heard->startupId),
                     QString::fromStdString(heard->activationToken));
  else
    emit dropped();
}

}  // namespace brv
