// The running copy's side of the single-instance socket (singleinstance.h).
#pragma once

#include <sys/types.h>

#include <QObject>
#include <QString>
#include <list>
#include <optional>
#include <string>

#include "singleinstance.h"

class QSocketNotifier;

namespace brv {

// First copy: listens beside the marker and emits comeForward() for each peer of
// the same user that sends exactly the request and closes. Everything else is
// read with a small bound and dropped; reads never block the event loop.
// A plain non-blocking socket watched by the event loop, so that the program
// needs no network library at start: with QtNetwork loaded the first frame
// came 8 to 10 ms later, and a second start took 8 ms instead of 3 (Xvfb
// with openbox, 100 alternated starts).
class ComeForwardServer : public QObject {
  Q_OBJECT
 public:
  explicit ComeForwardServer(QObject* parent = nullptr);
  ~ComeForwardServer() override;

  // Needs a marker that holds the lock, since only the holder may remove a
  // socket file left behind by a copy that died.
  bool listen(const InstanceMarker& marker, const QString& title);
  QString socketPath() const;

  // Only peers with this user id are heard; the default is our own.
  void setAcceptedUid(uid_t uid) { acceptedUid_ = uid; }
  // How long a peer may take to send its request and close; for connections
  // accepted from now on.
  void setSilenceTimeout(int ms) { timeoutMs_ = ms; }

  // Open connections at most; a new one beyond them closes the oldest, so
  // that idle peers can never keep a real second start out.
  static constexpr int kMaxConnections = 16;
  // The longest request: its line and both hints at their longest.
  static constexpr int kReadBound = 640;
  static constexpr int kTimeoutMs = 2000;

 signals:
  void comeForward(const QString& startupId, const QString& activationToken);
  // A connection was closed without a request (foreign peer, wrong or
  // oversized message, silence, pushed out by a newer one).
  void dropped();

 private:
  class Connection;
  void accept();
  void read(Connection* connection);
  void finish(Connection* connection, const std::optional<ActivationHint>& heard);

  Fd listenFd_;
  QSocketNotifier* acceptNotifier_ = nullptr;
  std::string path_;
  uid_t acceptedUid_;
  int timeoutMs_ = kTimeoutMs;
  std::list<Connection*> open_;  // oldest first
};

}  // namespace brv
