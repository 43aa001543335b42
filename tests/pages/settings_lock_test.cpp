// The settings writer beside real hosts that hold the lock: flock(1), the
// guide's C helper and a Qt host using QSettings. Whatever the host does,
// the user's last tick is written, and never while the host holds the lock.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <string>
#include <vector>

#include "settings.h"
#include "tempfolder.h"

namespace {

using brvtest::ReadFile;
using brvtest::TempFolder;
using brvtest::WriteFile;
using namespace std::chrono_literals;

const std::string kHostKeys = "[Window]\nLeft=10\n[Brivant]\nDontShowIntro=0\n";

// A program of the test's, its standard output read line by line.
class Program {
 public:
  explicit Program(const std::vector<std::string>& argv) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) {
      ADD_FAILURE() << "pipe";
      return;
    }
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], 1);
      std::vector<char*> args;
      for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      ::execvp(args[0], args.data());
      ::_exit(127);
    }
    ::close(out[1]);
    out_ = out[0];
  }
  ~Program() {
    if (pid_ > 0) wait();
    if (out_ >= 0) ::close(out_);
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // Reads until `line` has come, or the program has ended; what it said.
  std::string readUntil(const std::string& line) {
    char buf[256];
    for (ssize_t n; said_.find(line + "\n") == std::string::npos && (n = ::read(out_, buf, sizeof buf)) > 0;)
      said_.append(buf, static_cast<std::size_t>(n));
    return said_;
  }
  std::string readToEnd() {
    readUntil(std::string(1, '\0'));  // a line no program here says
    return said_;
  }
  void kill() {
    if (pid_ > 0) ::kill(pid_, SIGKILL);
    wait();
  }
  bool running() const { return pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0; }
  int wait() {
    int status = 0;
    if (pid_ > 0 && ::waitpid(pid_, &status, 0) == pid_) pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string said_;
};

// The lines a writer says, and a wait for the first of them.
struct Notices {
  std::mutex mutex;
  std::condition_variable said;
  std::vector<std::string> lines;
  brv::SettingsWriter::Notice sink() {
    return [this](const std::string& line) {
      const std::lock_guard<std::mutex> guard(mutex);
      lines.push_back(line);
      said.notify_all();
    };
  }
  bool waitForOne(std::chrono::seconds bound) {
    std::unique_lock<std::mutex> lock(mutex);
    return said.wait_for(lock, bound, [this] { return !lines.empty(); });
  }
};

struct Holder {
  const char* what;
  std::vector<std::string> argv;  // {FILE} and {LOCK} are put in
};

std::vector<Holder> Holders(int ms) {
  const std::string seconds = std::to_string(ms / 1000.0);
  const std::string msText = std::to_string(ms);
  return {
      {"flock(1)", {"flock", "{LOCK}", "-c", "echo held; sleep " + seconds + "; echo released"}},
      {"the guide's C helper", {BRV_SETTINGS_HOST, "{FILE}", "hold", msText}},
#ifdef BRV_QSETTINGS_HOST
      {"QSettings' own lock", {BRV_QSETTINGS_HOST, "{FILE}", "hold", msText}},
#endif
  };
}

std::vector<std::string> Filled(std::vector<std::string> argv, const std::string& file) {
  for (std::string& a : argv) {
    if (a == "{FILE}") a = file;
    if (a == "{LOCK}") a = file + ".lock";
  }
  return argv;
}

// The user ticks three times while the host holds the lock for two seconds,
// twice the wait that used to give the tick up. Each click returns at once;
// nothing is written while the host holds the lock; the last tick is written
// once it lets go, or at the writer's end (the program's close).
TEST(SettingsLock, AHostHoldingTheLockForSecondsLosesNoTick) {
  for (const bool atClose : {false, true}) {
    for (const Holder& holder : Holders(2000)) {
      SCOPED_TRACE(std::string(holder.what) + (atClose ? ", closed while held" : ""));
      TempFolder dir;
      const std::string path = dir.file("Brivant.ini");
      WriteFile(path, kHostKeys);
      Program host(Filled(holder.argv, path));
      ASSERT_NE(host.readUntil("held").find("held"), std::string::npos) << "the host never took the lock";
      std::chrono::nanoseconds slowest{0};
      {
        brv::SettingsWriter writer(path);
        for (const bool state : {true, false, true}) {
          const auto t0 = std::chrono::steady_clock::now();
          writer.Save(state);
          slowest = std::max(slowest, std::chrono::steady_clock::now() - t0);
        }
        // The clicks are over and the host still holds the lock: nothing waited for it.
        EXPECT_TRUE(host.running());
        EXPECT_EQ(ReadFile(path), kHostKeys) << "written while the host held the lock";
        if (!atClose) {
          host.readUntil("released");
          EXPECT_TRUE(writer.WaitSaved(20s));
        }
      }
      const bool lost = !brv::LoadDontShowIntro(path);
      std::cout << "[ figures  ] " << holder.what << (atClose ? " at close" : "")
                << ": slowest click " << std::chrono::duration<double, std::micro>(slowest).count()
                << " us, ticks lost " << (lost ? 1 : 0) << " of 1\n";
      EXPECT_FALSE(lost);
      EXPECT_EQ(ReadFile(path), "[Window]\nLeft=10\n[Brivant]\nDontShowIntro=1\n");
      EXPECT_EQ(host.wait(), 0);
    }
  }
}

// A host that holds the lock past the end's wait: nothing is written, and
// one line says what was not saved and why.
TEST(SettingsLock, ALockHeldPastTheEndIsSaid) {
  TempFolder dir;
  const std::string path = dir.file("Brivant.ini");
  WriteFile(path, kHostKeys);
  Program host({BRV_SETTINGS_HOST, path, "hold", "60000"});
  ASSERT_NE(host.readUntil("held").find("held"), std::string::npos);
  Notices notices;
  {
    brv::SettingsWriter writer(path, notices.sink(), 300ms);
    writer.Save(true);
  }
  host.kill();
  EXPECT_EQ(ReadFile(path), kHostKeys);
  const std::lock_guard<std::mutex> guard(notices.mutex);
  ASSERT_EQ(notices.lines.size(), 1u);
  EXPECT_EQ(notices.lines[0], "brvintro: \"Don't Show This\" was not saved in " + path + ": " + path +
                                  ".lock is held by another program\n");
}

// A lock file that cannot be taken is never written around: the writer says
// once why, waits, and writes as soon as it can be taken.
TEST(SettingsLock, ALockFileThatCannotBeTakenIsWaitedFor) {
  struct Case {
    const char* what;
    const char* why;  // in the line said
    void (*make)(const std::string& lock);
  };
  const Case cases[] = {
      {"a symbolic link", "symbolic link",
       [](const std::string& lock) { ASSERT_EQ(::symlink("elsewhere", lock.c_str()), 0); }},
      {"a folder", "folder", [](const std::string& lock) { ASSERT_EQ(::mkdir(lock.c_str(), 0700), 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder dir;
    const std::string path = dir.file("Brivant.ini");
    const std::string lock = path + ".lock";
    WriteFile(path, kHostKeys);
    c.make(lock);
    Notices notices;
    brv::SettingsWriter writer(path, notices.sink());
    writer.Save(true);
    ASSERT_TRUE(notices.waitForOne(20s));
    EXPECT_EQ(ReadFile(path), kHostKeys);
    {
      const std::lock_guard<std::mutex> guard(notices.mutex);
      ASSERT_EQ(notices.lines.size(), 1u);
      EXPECT_NE(notices.lines[0].find(lock), std::string::npos) << notices.lines[0];
      EXPECT_NE(notices.lines[0].find(c.why), std::string::npos) << notices.lines[0];
    }
    std::filesystem::remove(lock);
    EXPECT_TRUE(writer.WaitSaved(20s));
    EXPECT_EQ(ReadFile(path), "[Window]\nLeft=10\n[Brivant]\nDontShowIntro=1\n");
    const std::lock_guard<std::mutex> guard(notices.mutex);
    EXPECT_EQ(notices.lines.size(), 1u) << "said once";
  }
}

// A host once run with sudo left root's lock file, mode 0600, in the user's
// folder: the user's writer cannot take it, says so, and writes once the
// user has removed it. Run as a user of its own in a child process.
TEST(SettingsLock, RootsUnreadableLockFileIsWaitedFor) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to leave a lock file of root's";
  constexpr uid_t kUser = 61003;
  TempFolder dir;
  const std::string folder = dir.file("config");
  std::filesystem::create_directory(folder);
  const std::string path = folder + "/Brivant.ini";
  const std::string lock = path + ".lock";
  WriteFile(path, kHostKeys);
  WriteFile(lock, "");
  ASSERT_EQ(::chmod(lock.c_str(), 0600), 0);
  ASSERT_EQ(::chown(folder.c_str(), kUser, kUser), 0);
  ASSERT_EQ(::chown(path.c_str(), kUser, kUser), 0);
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::setresgid(kUser, kUser, kUser) != 0 || ::setresuid(kUser, kUser, kUser) != 0) ::_exit(3);
    Notices notices;
    brv::SettingsWriter writer(path, notices.sink());
    writer.Save(true);
    if (!notices.waitForOne(20s)) ::_exit(4);
    if (ReadFile(path) != kHostKeys) ::_exit(5);
    if (notices.lines[0].find(lock) == std::string::npos) ::_exit(6);
    if (::unlink(lock.c_str()) != 0) ::_exit(7);  // the user's folder: the user may
    if (!writer.WaitSaved(20s)) ::_exit(8);
    ::_exit(brv::LoadDontShowIntro(path) ? 0 : 9);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "3: no user; 4: nothing said; 5: written around the lock; "
                                       "6: the line names no lock file; 8, 9: not written after";
}

#ifdef BRV_QSETTINGS_HOST
// A Qt host syncing QSettings on the same file while the user toggles: an
// idle lock file of ours is there from the start, as after any earlier
// tick. Neither loses an update, and the host's save never waits for our
// lock file to age (QLockFile's stale time is 30 s).
TEST(SettingsLock, AQtHostAndTheIntroLoseNothingEitherWay) {
  TempFolder dir;
  const std::string path = dir.file("Brivant.ini");
  WriteFile(path, kHostKeys);
  ASSERT_TRUE(brv::SaveDontShowIntro(path, false));  // leaves our idle lock file
  ASSERT_TRUE(std::filesystem::exists(path + ".lock"));
  Program host({BRV_QSETTINGS_HOST, path, "write", "400", "2000"});
  ASSERT_NE(host.readUntil("wrote").find("wrote"), std::string::npos) << "the host never wrote";
  constexpr int kToggles = 200;
  int failed = 0;
  {
    brv::SettingsWriter writer(path);
    for (int i = 0; i < kToggles; ++i) {
      writer.Save(i % 2 == 0);
      failed += writer.WaitSaved(20s) ? 0 : 1;
      ::usleep(2000);
    }
  }
  const std::string said = host.readToEnd();
  EXPECT_EQ(host.wait(), 0);
  long updates = -1, lost = -1, slowest = -1, hostFailed = -1;
  const std::size_t at = said.find("updates=");
  ASSERT_NE(at, std::string::npos) << said;
  ASSERT_EQ(std::sscanf(said.c_str() + at, "updates=%ld lost=%ld slowest_ms=%ld failed=%ld", &updates, &lost,
                        &slowest, &hostFailed),
            4);
  std::cout << "[ figures  ] Qt host: " << lost << " of " << updates << " updates lost, slowest save " << slowest
            << " ms; intro: " << failed << " of " << kToggles << " toggles not saved\n";
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(lost, 0);
  EXPECT_EQ(hostFailed, 0);
  EXPECT_EQ(updates, 400);
  EXPECT_LT(slowest, 10000) << "the host's save waited for the lock file to age";
  EXPECT_EQ(brv::LoadDontShowIntro(path), (kToggles - 1) % 2 == 0);
  EXPECT_NE(ReadFile(path).find("Counter=400"), std::string::npos) << ReadFile(path);
}

// A QSettings lock held for seconds keeps the writer out as flock's does
// (AHostHoldingTheLockForSecondsLosesNoTick); one that its holder left
// behind when killed is not waited for.
TEST(SettingsLock, AKilledQtHostsLockFileIsNoLock) {
  TempFolder dir;
  const std::string path = dir.file("Brivant.ini");
  WriteFile(path, kHostKeys);
  {
    Program host({BRV_QSETTINGS_HOST, path, "hold", "60000"});
    ASSERT_NE(host.readUntil("held").find("held"), std::string::npos);
    // Killed while holding it: the file names a process that is gone.
    std::string pid;
    std::ifstream(path + ".lock") >> pid;
    ASSERT_FALSE(pid.empty());
    ASSERT_EQ(::kill(std::stoi(pid), SIGKILL), 0);
    EXPECT_EQ(host.wait(), 128 + SIGKILL);
  }
  ASSERT_TRUE(std::filesystem::exists(path + ".lock"));
  brv::SettingsWriter writer(path);
  writer.Save(true);
  EXPECT_TRUE(writer.WaitSaved(20s));
  EXPECT_TRUE(brv::LoadDontShowIntro(path));
}

#endif  // BRV_QSETTINGS_HOST

}  // namespace
