#pragma once
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "profile.h"

namespace brv {

inline constexpr const char* kSettingsFile = "Brivant.ini";
inline constexpr const char* kSettingsSection = "Brivant";
inline constexpr const char* kDontShowKey = "DontShowIntro";

// The shared settings folder's "Brivant.ini": $XDG_CONFIG_HOME when it is an
// absolute path, else $HOME/.config. On Windows the bare name, which the
// system's profile functions take for the Windows folder's file.
std::string SettingsFilePath();

// Reads DontShowIntro; never writes. A missing file, section or key is clear.
// The window and `brvintro --wanted` both read it through this, so that they
// agree on every stored value.
bool LoadDontShowIntro(const std::string& settingsFile);

// The same, telling a file that could not be read (a folder, no memory, a
// read error) from one that says "show": for `brvintro --wanted`, which must
// not give a failure as an answer.
enum class Wanted { Show, DontShow, Unreadable };
Wanted ReadWanted(const std::string& settingsFile, int* error = nullptr);  // error: errno

// Writes "1" or "0", creating the folder and file as needed. A failed write is
// not reported to the user; the result is for tests.
bool SaveDontShowIntro(const std::string& settingsFile, bool checked);
// One try, without waiting for a lock another writer holds.
WriteResult TrySaveDontShowIntro(const std::string& settingsFile, bool checked);

// Saves the check box off the window's thread, so that no click waits for a
// host that holds the lock or for a large file: the latest state asked for
// is written as soon as the lock is free. A lock file that cannot be taken
// is said once on standard error (through `notice`), and the write waits
// for it all the same.
class SettingsWriter {
 public:
  using Notice = std::function<void(const std::string& line)>;
  // How long the end of the program waits for the last state to be written.
  static constexpr std::chrono::seconds kCloseWait{30};

  explicit SettingsWriter(std::string settingsFile, Notice notice = {},
                          std::chrono::milliseconds closeWait = kCloseWait);
  SettingsWriter(const SettingsWriter&) = delete;
  SettingsWriter& operator=(const SettingsWriter&) = delete;
  // Waits up to closeWait for the last state; says so when it is not written.
  ~SettingsWriter();

  // Never waits.
  void Save(bool checked);
  // True once the last state asked for is written or failed as a write fails
  // (a read-only file); false when `wait` passed first.
  bool WaitSaved(std::chrono::milliseconds wait);

 private:
  void Run();
  void Say(const std::string& line);

  const std::string file_;
  Notice notice_;
  const std::chrono::milliseconds closeWait_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool pending_ = false;  // wanted_ is not written yet
  bool wanted_ = false;
  bool busy_ = false;     // the thread works on a state
  bool stopping_ = false;
  std::string lastReason_;  // the last lock problem said
  std::string blockedBy_;   // what kept the last try out
  std::thread thread_;
};

}  // namespace brv
