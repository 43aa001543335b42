#include "singleinstance_win.h"

#include <windows.h>

#include <utility>

namespace brv {

namespace {

constexpr std::size_t kMaxNameLength = 255;

}  // namespace

std::string ProgramFileNameOf(const std::string& path) {
  const std::size_t cut = path.find_last_of("\\:");
  std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
  if (name.size() > kMaxNameLength) name.resize(kMaxNameLength);
  return name;
}

std::string OwnProgramFileName() {
  char path[MAX_PATH + 1] = {};
  const DWORD n = ::GetModuleFileNameA(nullptr, path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return {};
  return ProgramFileNameOf(std::string(path, n));
}

InstanceMarker InstanceMarker::Acquire(const std::string& exeName) {
  InstanceMarker marker;
  if (exeName.empty()) return marker;
  marker.handle_ = ::CreateMutexA(nullptr, FALSE, exeName.c_str());
  // Read at once: any later call may change it.
  marker.alreadyRunning_ = marker.handle_ != nullptr && ::GetLastError() == ERROR_ALREADY_EXISTS;
  return marker;
}

InstanceMarker::InstanceMarker(InstanceMarker&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)), alreadyRunning_(other.alreadyRunning_) {}

InstanceMarker& InstanceMarker::operator=(InstanceMarker&& other) noexcept {
  if (this != &other) {
    if (handle_) ::CloseHandle(handle_);
    handle_ = std::exchange(other.handle_, nullptr);
    alreadyRunning_ = other.alreadyRunning_;
  }
  return *this;
}

InstanceMarker::~InstanceMarker() {
  if (handle_) ::CloseHandle(handle_);
}

bool CopyRunning(const std::string& exeName) {
  if (exeName.empty()) return false;
  HANDLE h = ::OpenMutexA(SYNCHRONIZE, FALSE, exeName.c_str());
  if (h) {
    ::CloseHandle(h);
    return true;
  }
  // A mutex of this name that we may not open is still there.
  return ::GetLastError() == ERROR_ACCESS_DENIED;
}

bool BringRunningCopyForward(const std::string& title) {
  HWND running = ::FindWindowA("TApplication", title.c_str());
  if (!running) return false;
  // We were started by the user, so we may take the foreground: the right
  // goes to the running copy, which then may raise its window itself.
  DWORD process = 0;
  ::GetWindowThreadProcessId(running, &process);
  if (process) ::AllowSetForegroundWindow(process);
  if (::IsIconic(running)) {
    ::ShowWindow(running, SW_RESTORE);
  } else {
    ::BringWindowToTop(running);
  }
  return true;
}

}  // namespace brv
