// One copy at a time on Windows: the system's named mutex, named after the
// program file, and the running copy found by its application window, of
// the class "TApplication" and titled with the application title.
#pragma once
#include <string>

namespace brv {

// The file-name part of the program's path as the system reports it: what
// follows the last "\" or ":", at most 255 characters, letter case kept; ""
// when the system does not tell.
std::string OwnProgramFileName();
// The same rule on a given path.
std::string ProgramFileNameOf(const std::string& path);

// What a second start hands over on Linux to let the running copy take the
// focus. On Windows the second copy hands over the foreground right itself
// (BringRunningCopyForward), so the hint stays empty.
struct ActivationHint {
  std::string startupId;
  std::string activationToken;
};

class InstanceMarker {
 public:
  // Creates or opens the mutex of this name, without owning it; held until
  // the marker goes. A failed creation is a first copy that holds nothing.
  static InstanceMarker Acquire(const std::string& exeName);
  static InstanceMarker Acquire() { return Acquire(OwnProgramFileName()); }

  InstanceMarker(InstanceMarker&& other) noexcept;
  InstanceMarker& operator=(InstanceMarker&& other) noexcept;
  InstanceMarker(const InstanceMarker&) = delete;
  InstanceMarker& operator=(const InstanceMarker&) = delete;
  ~InstanceMarker();

  // The mutex was there already: another copy holds it.
  bool alreadyRunning() const { return alreadyRunning_; }
  bool held() const { return handle_ != nullptr && !alreadyRunning_; }

 private:
  InstanceMarker() = default;
  void* handle_ = nullptr;
  bool alreadyRunning_ = false;
};

// True while a mutex of this name exists: opens it only, creates nothing.
bool CopyRunning(const std::string& exeName);

// Second copy: the running copy's application window restored when it is
// minimised, else raised. False when no such window was found.
bool BringRunningCopyForward(const std::string& title);

}  // namespace brv
