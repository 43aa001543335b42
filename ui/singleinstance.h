// One copy at a time. Every copy takes an exclusive lock on a file named after
// its own program file in the user's private runtime folder; a copy that finds
// the lock taken asks the running copy, over a local socket beside the lock,
// to come forward, and ends.
//
// Plain POSIX calls only, no Qt: a second copy, `--running` and `--wanted` do
// their whole work before the window's libraries are loaded. The running
// copy's side of the socket is ComeForwardServer (comeforward.h).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "fd.h"

namespace brv {

// The file-name part of the running program's path as the system reports it,
// at most 255 bytes, or "" when the system does not tell.
std::string OwnProgramFileName();

// The folder for the marker: $XDG_RUNTIME_DIR when it is an absolute path to a
// folder of ours that nobody else may enter, else "<fallbackParent>/brvintro-<uid>",
// created with mode 0700 and accepted only as a real folder (not a link) of ours
// with no group or other access. "" when neither is usable.
std::string PrivateRuntimeFolder(const char* xdgRuntimeDir, const std::string& fallbackParent);

// Where this process looks for the marker: the runtime folder of its
// environment, and the private folder under the temporary folder ($TMPDIR
// when absolute, else /tmp) for when the marker cannot be made there.
struct MarkerPlaces {
  const char* xdgRuntimeDir = nullptr;
  std::string fallbackParent = "/tmp";
  static MarkerPlaces FromEnvironment();
};

class InstanceMarker {
 public:
  // Before the window: the marker for this program file, in the runtime
  // folder or, where it cannot be made there (read-only, no inodes left,
  // no locks), in the fallback folder.
  static InstanceMarker Acquire();
  static InstanceMarker Acquire(const std::string& exeName, const MarkerPlaces& places);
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
  bool held() const { return static_cast<bool>(fd_) && !alreadyRunning_; }
  const std::string& folder() const { return folder_; }
  const std::string& exeName() const { return exeName_; }

  // Path of the running copy's socket for this program file and application
  // title; "" when the marker could not be made.
  std::string socketPath(const std::string& title) const;

 private:
  InstanceMarker() = default;
  void release();
  Fd fd_;
  bool alreadyRunning_ = false;
  std::string exeName_;
  std::string folder_;
};

// True while a process holds the marker that Acquire(exeName, places) would
// find: looks only, creates nothing and never waits.
bool CopyRunning(const std::string& exeName, const MarkerPlaces& places);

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

// Whether a peer socket belongs to a process of this user id.
bool PeerIsUser(int fd, uid_t uid);

}  // namespace brv
