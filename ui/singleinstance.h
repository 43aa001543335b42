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
#include <utility>
#include <vector>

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

// Where this process looks for the marker. A copy holds it in its runtime
// folder, and always in the first place of the user's own that takes it:
// the cache folder, then the home, then the temporary folder. Every start
// of the user meets there, whatever runtime folder its environment names
// (a launcher, a shell after su, cron) and whether that folder takes a
// marker at the time.
struct MarkerPlaces {
  explicit MarkerPlaces(const char* xdg = nullptr, std::string fallback = "/tmp", std::string cache = {},
                        std::string home = {})
      : xdgRuntimeDir(xdg), fallbackParent(std::move(fallback)), cacheFolder(std::move(cache)),
        homeFolder(std::move(home)) {}
  const char* xdgRuntimeDir = nullptr;
  // The private folder "brvintro-<uid>" goes under it: $TMPDIR when it is a
  // private folder of ours, else /tmp.
  std::string fallbackParent = "/tmp";
  std::string cacheFolder;  // "<it>/brvintro"; "" for none
  std::string homeFolder;   // "<it>/.brvintro"; "" for none
  static MarkerPlaces FromEnvironment();
  // The folders of the user's own, in that order (not made here).
  std::vector<std::string> SharedFolders() const;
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
  // The same in each folder this copy holds the marker in, its own first.
  std::vector<std::string> socketPaths(const std::string& title) const;

  // First copy: where it listens, written into every marker it holds, so
  // that a second start that meets it in any of them finds the socket.
  void announce(const std::string& socket) const;
  // Second copy: what the running copy announced, or "".
  std::string announced() const;
  // Second copy: the running copy still holds the marker.
  bool stillRunning() const;

 private:
  InstanceMarker() = default;
  void release();
  void hold(InstanceMarker&& more);
  Fd fd_;
  std::vector<InstanceMarker> more_;  // the same marker in other folders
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
// listens (nothing is sent then). A copy that is still starting, holding the
// marker but not listening yet, is waited for at most `waitMs`.
inline constexpr long kListenerWaitMs = 5000;
bool SendComeForward(const InstanceMarker& marker, const std::string& title, const ActivationHint& hint = {},
                     long waitMs = kListenerWaitMs);

// Whether a peer socket belongs to a process of this user id.
bool PeerIsUser(int fd, uid_t uid);

}  // namespace brv
