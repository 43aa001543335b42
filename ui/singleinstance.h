// One copy at a time. Every copy takes an exclusive lock on a file named after
// its own program file in the user's private runtime folder; a copy that finds
// the lock taken asks the running copy, over a local socket beside the lock,
// to come forward, and ends.
//
// InstanceMarker and SendComeForward use plain POSIX calls only, so that a
// second copy does its whole work before any Qt object exists.
#pragma once

#include <sys/types.h>

#include <QObject>
#include <QString>
#include <optional>
#include <string>
#include <string_view>

class QSocketNotifier;

namespace brv {

// The file-name part of the running program's path as the system reports it,
// at most 255 bytes, or "" when the system does not tell.
std::string OwnProgramFileName();

// The folder for the marker: $XDG_RUNTIME_DIR when it is an absolute path to a
// folder of ours that nobody else may enter, else "<fallbackParent>/brvintro-<uid>",
// created with mode 0700 and accepted only as a real folder (not a link) of ours
// with no group or other access. "" when neither is usable.
std::string PrivateRuntimeFolder(const char* xdgRuntimeDir, const std::string& fallbackParent);
std::string PrivateRuntimeFolder();  // from the environment, fallback under /tmp

class InstanceMarker {
 public:
  // Before QApplication: the marker for this program file in the private folder.
  static InstanceMarker Acquire();
  // The marker named exeName in folder; a failure of any kind gives a marker
  // that is not running, holds nothing and has no socket path.
  static InstanceMarker Acquire(const std::string& exeName, const std::string& folder);

  InstanceMarker(InstanceMarker&& other) noexcept;
  InstanceMarker& operator=(InstanceMarker&& other) noexcept;
  InstanceMarker(const InstanceMarker&) = delete;
  InstanceMarker& operator=(const InstanceMarker&) = delete;
  ~InstanceMarker();

  // True exactly when another process holds the lock.
  bool alreadyRunning() const { return alreadyRunning_; }
  // True when this copy holds the lock (a first copy whose marker worked).
  bool held() const { return fd_ >= 0 && !alreadyRunning_; }
  const std::string& folder() const { return folder_; }
  const std::string& exeName() const { return exeName_; }

  // Path of the running copy's socket for this program file and application
  // title; "" when the marker could not be made.
  std::string socketPath(const std::string& title) const;

 private:
  InstanceMarker() = default;
  int fd_ = -1;
  bool alreadyRunning_ = false;
  std::string exeName_;
  std::string folder_;
};

// The one request the running copy answers: this line, then at most one line
// "startup-id ID" and one "activation-token TOKEN".
inline constexpr char kComeForwardRequest[] = "come-forward\n";

// What a second start hands over so that the desktop lets the running copy
// take the focus: the launcher's startup id (X11) and activation token
// (Wayland). Either may be empty.
struct ActivationHint {
  std::string startupId;
  std::string activationToken;
  bool operator==(const ActivationHint&) const = default;
};

// The longest id or token passed on; a longer one, or one with blanks or
// other than printable ASCII, is left out.
inline constexpr std::size_t kMaxHintLength = 255;

// DESKTOP_STARTUP_ID and XDG_ACTIVATION_TOKEN of this process.
ActivationHint ActivationHintFromEnvironment();

// The request with the hint's usable parts, and the hint from a whole
// request, or nothing when the message is not exactly such a request.
std::string ComeForwardRequest(const ActivationHint& hint);
std::optional<ActivationHint> ParseComeForwardRequest(std::string_view message);

// Second copy: asks the running copy with this title to come forward. True when
// the request was handed to a running copy of the same user; false when none
// listens (nothing is sent then). Bounded by a short timeout.
bool SendComeForward(const InstanceMarker& marker, const std::string& title, const ActivationHint& hint = {});

// First copy: listens beside the marker and emits comeForward() for each peer of
// the same user that sends exactly the request and closes. Everything else is
// read with a small bound and dropped; reads never block the event loop.
// A plain non-blocking socket watched by the event loop, so that the program
// needs no network library at start.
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

  static constexpr int kMaxConnections = 16;
  // The longest request: its line and both hints at their longest.
  static constexpr int kReadBound = 640;
  static constexpr int kTimeoutMs = 2000;

 signals:
  void comeForward(const QString& startupId, const QString& activationToken);
  // A connection was closed without a request (foreign peer, wrong or
  // oversized message, silence, too many connections).
  void dropped();

 private:
  class Connection;
  void accept();
  void read(Connection* connection);
  void finish(Connection* connection, const std::optional<ActivationHint>& heard);

  int listenFd_ = -1;
  QSocketNotifier* acceptNotifier_ = nullptr;
  std::string path_;
  uid_t acceptedUid_;
  int open_ = 0;
};

}  // namespace brv
