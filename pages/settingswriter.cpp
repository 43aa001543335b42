// The check box's state saved beside the window, on every system.
#include <cstdio>
#include <utility>

#include "settings.h"

namespace brv {

SettingsWriter::SettingsWriter(std::string settingsFile, Notice notice, std::chrono::milliseconds closeWait)
    : file_(std::move(settingsFile)), notice_(std::move(notice)), closeWait_(closeWait) {}

SettingsWriter::~SettingsWriter() {
  // No thread exists until the first Save, so there is nothing to wait for.
  if (!thread_.joinable()) return;
  const bool saved = WaitSaved(closeWait_);
  {
    const std::lock_guard<std::mutex> guard(mutex_);
    // Set under the mutex, so that Run cannot miss it between testing its condition and going to
    // sleep.
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
  if (!saved) Say("brvintro: \"Don't Show This\" was not saved in " + file_ + ": " + blockedBy_ + "\n");
}

// Run calls this with mutex_ held, so a notice must not call Save or WaitSaved.
void SettingsWriter::Say(const std::string& line) {
  if (notice_) {
    notice_(line);
  } else {
    std::fputs(line.c_str(), stderr);
  }
}

void SettingsWriter::Save(bool checked) {
  {
    const std::lock_guard<std::mutex> guard(mutex_);
    wanted_ = checked;
    pending_ = true;
    if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
  }
  changed_.notify_all();
}

bool SettingsWriter::WaitSaved(std::chrono::milliseconds wait) {
  std::unique_lock<std::mutex> lock(mutex_);
  // Run clears pending_ before it writes, so busy_ is what covers a write in progress.
  return changed_.wait_for(lock, wait, [this] { return !pending_ && !busy_; });
}

void SettingsWriter::Run() {
  // How often a held lock is tried again: "as soon as it is free" to the user.
  constexpr std::chrono::milliseconds kRetry{10};
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return pending_ || stopping_; });
    if (!pending_) return;
    const bool state = wanted_;
    pending_ = false;
    busy_ = true;
    // Unlocked during the file work, so that Save can leave a newer state meanwhile.
    lock.unlock();
    const WriteResult result = TrySaveDontShowIntro(file_, state);
    lock.lock();
    if (result.status == WriteStatus::LockUnusable && result.why != lastReason_) {
      lastReason_ = result.why;
      Say("brvintro: cannot take the lock " + result.why + "; \"Don't Show This\" is saved once it can be\n");
    }
    const bool again = result.status == WriteStatus::LockBusy || result.status == WriteStatus::LockUnusable;
    if (again)
      blockedBy_ = result.status == WriteStatus::LockBusy ? result.why + " is held by another program" : result.why;
    // If Save(false) comes while true is being tried, pending_ is already set: true is dropped and
    // the next round tries false at once.
    if (again && !pending_) {
      pending_ = true;  // the same state, tried again unless a newer one comes
      busy_ = false;
      // The notify in Save does not cut this pause short, only stopping_ does; pending_ then stays
      // true.
      if (changed_.wait_for(lock, kRetry, [this] { return stopping_; })) return;
      continue;
    }
    // Forgotten once a try ends without a lock problem, so that the same reason is said again if
    // it returns.
    if (!again) lastReason_.clear();
    busy_ = false;
    changed_.notify_all();
  }
}

}  // namespace brv
