// The settings file of the host application must survive whatever happens to
// the intro while it writes: a kill at any moment, a full disk, a folder that
// cannot be written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "settings.h"
#include "tempfolder.h"

namespace {

using brvtest::ReadFile;
using brvtest::TempFolder;
using brvtest::WriteFile;

// A host's settings file with other sections, comments, CRLF line ends, a
// byte order mark and no final line end; only the one value may ever change.
std::string Settings(char value) {
  return std::string("\xEF\xBB\xBF; written by the host\r\n[Window]\r\nLeft=10\r\nTop=\"20\"\r\n\r\n") +
         "[Brivant]\r\nLanguage=de\r\nDontShowIntro=" + value + "\r\n; keep me\r\n[Last]\r\nX=y";
}

// The lock file every writer takes; it stays beside the settings file.
const std::string kLock = "Brivant.ini.lock";

// Names in the folder other than the ones given.
std::vector<std::string> OtherEntries(const std::string& folder, const std::vector<std::string>& known) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    const std::string name = e.path().filename().string();
    bool isKnown = false;
    for (const std::string& k : known) isKnown = isKnown || k == name;
    if (!isKnown) out.push_back(name);
  }
  return out;
}

void SleepMicroseconds(long us) {
  timespec ts{us / 1000000, (us % 1000000) * 1000};
  while (::nanosleep(&ts, &ts) != 0) {
  }
}

// Runs `body` in a child process and gives its exit status; the child ends
// with _exit so it runs none of the parent's clean-ups.
int InChild(const std::function<int()>& body) {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(body());
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// One writer in a child process that signals just before it writes; killed
// `killAfterUs` microseconds after that signal unless that is negative.
struct WriterRun {
  bool finished = false;  // ended on its own, with success
  std::int64_t us = 0;    // from the signal to its end
};

WriterRun RunWriter(const std::string& path, bool state, std::int64_t killAfterUs) {
  WriterRun run;
  int ready[2];
  if (::pipe(ready) != 0) {
    ADD_FAILURE() << "pipe";
    return run;
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(ready[0]);
    char go = 'g';
    if (::write(ready[1], &go, 1) != 1) ::_exit(2);
    ::_exit(brv::SaveDontShowIntro(path, state) ? 0 : 1);
  }
  ::close(ready[1]);
  char go = 0;
  const bool started = ::read(ready[0], &go, 1) == 1;
  const auto t0 = std::chrono::steady_clock::now();
  ::close(ready[0]);
  EXPECT_TRUE(started);
  if (killAfterUs >= 0) {
    SleepMicroseconds(static_cast<long>(killAfterUs));
    ::kill(pid, SIGKILL);
  }
  int status = 0;
  EXPECT_EQ(::waitpid(pid, &status, 0), pid);
  run.us =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0).count();
  if (WIFEXITED(status)) {
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the writer failed";
    run.finished = true;
  }
  return run;
}

TEST(SettingsSafety, WriterKilledAtAnyMomentLeavesOldOrNewFile) {
  TempFolder dir;
  const std::string path = dir.file("Brivant.ini");
  const std::string off = Settings('0');
  const std::string on = Settings('1');
  WriteFile(path, off);

  // How long a whole write takes here: the kills are spread over that time
  // and a little past it.
  std::vector<std::int64_t> times;
  for (int i = 0; i < 7; ++i) times.push_back(RunWriter(path, i % 2 == 0, -1).us);
  ASSERT_EQ(ReadFile(path), on);  // seven writes: on, off, ... on
  std::sort(times.begin(), times.end());
  const std::int64_t typical = times[times.size() / 2];

  constexpr int kRounds = 500;
  std::mt19937 random(20261218);  // the same moments every run
  std::uniform_int_distribution<std::int64_t> delay(0, typical + typical / 4);
  int keptOld = 0, gotNew = 0, finished = 0, maxLeftOver = 0;
  bool checked = true;  // what the file holds now
  const auto t0 = std::chrono::steady_clock::now();
  for (int round = 0; round < kRounds; ++round) {
    const std::string before = checked ? on : off;
    const std::string after = checked ? off : on;
    if (RunWriter(path, !checked, delay(random)).finished) ++finished;

    const std::string now = ReadFile(path);
    ASSERT_TRUE(now == before || now == after) << "round " << round << ": the file is neither old nor new:\n"
                                               << now;
    if (now == after) {
      ++gotNew;
      checked = !checked;
    } else {
      ++keptOld;
    }
    // A killed writer may leave its one temporary file; the next write takes
    // it away, so they never pile up.
    const auto left = OtherEntries(dir.path(), {"Brivant.ini", kLock});
    maxLeftOver = std::max(maxLeftOver, static_cast<int>(left.size()));
    ASSERT_LE(left.size(), 1u) << "round " << round;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::cout << "[ figures  ] " << kRounds << " kills in " << seconds << " s (a write takes about " << typical
            << " us): " << keptOld << " kept the old file, " << gotNew << " had the new one, " << finished
            << " writers finished first; at most " << maxLeftOver << " temporary file left\n";

  // One whole write afterwards leaves nothing but the file.
  ASSERT_TRUE(brv::SaveDontShowIntro(path, !checked));
  EXPECT_EQ(ReadFile(path), checked ? off : on);
  EXPECT_TRUE(OtherEntries(dir.path(), {"Brivant.ini", kLock}).empty());
}

TEST(SettingsSafety, AWriteInProgressIsNotTakenForALeftOver) {
  // Two writers at once: neither removes the other's temporary file, so both
  // writes succeed and the file ends as one of them wrote it.
  TempFolder dir;
  const std::string path = dir.file("Brivant.ini");
  WriteFile(path, Settings('0'));
  for (int round = 0; round < 10; ++round) {
    std::vector<pid_t> writers;
    for (int w = 0; w < 4; ++w) {
      const pid_t pid = ::fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        bool ok = true;
        for (int i = 0; i < 10; ++i) {
          ok = brv::SaveDontShowIntro(path, (i + w) % 2 == 0) && ok;
          // A pause between saves, as between a user's clicks: a writer that
          // takes the lock back at once can keep the others waiting past
          // their bound on a busy machine.
          SleepMicroseconds(2000);
        }
        ::_exit(ok ? 0 : 1);
      }
      writers.push_back(pid);
    }
    for (const pid_t pid : writers) {
      int status = 0;
      ASSERT_EQ(::waitpid(pid, &status, 0), pid);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a writer failed in round " << round;
    }
    const std::string now = ReadFile(path);
    EXPECT_TRUE(now == Settings('0') || now == Settings('1')) << now;
    EXPECT_TRUE(OtherEntries(dir.path(), {"Brivant.ini", kLock}).empty());
  }
}

// A real host beside the intro: settings_host writes its own key in the file
// every two milliseconds, the documented way (temporary file and rename) or
// in place, with the documented lock or without, while the user toggles the
// check box 600 times, one toggle every two milliseconds. It counts how often
// it found its last update reverted.
struct HostRun {
  long updates = -1;
  long lost = -1;
};

HostRun ToggleBesideAHost(const std::string& folder, bool locking, const char* style, int toggles) {
  HostRun run;
  const std::string path = folder + "/Brivant.ini";
  WriteFile(path, Settings('0'));
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe";
    return run;
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], 1);
    ::execl(BRV_SETTINGS_HOST, BRV_SETTINGS_HOST, path.c_str(), locking ? "lock" : "nolock", style, "2000",
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(out[1]);
  // Toggling starts once the host says it has written (or has ended): the
  // event itself, however long a loaded machine takes to start it.
  std::string report;
  char buf[256];
  for (ssize_t n; report.find("wrote\n") == std::string::npos && (n = ::read(out[0], buf, sizeof buf)) > 0;)
    report.append(buf, static_cast<std::size_t>(n));
  EXPECT_NE(ReadFile(path).find("Counter="), std::string::npos) << "the host never wrote: " << report;
  int failed = 0;
  for (int i = 0; i < toggles; ++i) {
    failed += brv::SaveDontShowIntro(path, i % 2 == 0) ? 0 : 1;
    SleepMicroseconds(2000);  // a fast user
  }
  if (locking) {
    EXPECT_EQ(failed, 0) << style;
    // Nor is any of ours lost to the host.
    EXPECT_EQ(brv::LoadDontShowIntro(path), (toggles - 1) % 2 == 0) << style;
  }
  WriteFile(path + ".stop", "");
  for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) report.append(buf, static_cast<std::size_t>(n));
  ::close(out[0]);
  int status = 0;
  EXPECT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the host failed: " << report;
  const std::size_t figures = report.find("updates=");
  if (figures == std::string::npos ||
      std::sscanf(report.c_str() + figures, "updates=%ld lost=%ld", &run.updates, &run.lost) != 2) {
    ADD_FAILURE() << "the host said: " << report;
  }
  return run;
}

void ToggleBesideHosts(bool locking) {
  // Without the lock each of our writes keeps finding the file changed and
  // starts again, some 85 ms a toggle against this host: fewer toggles keep
  // that case to seconds.
  const int toggles = locking ? 600 : 100;
  for (const char* style : {"rename", "inplace"}) {
    TempFolder dir;
    const auto t0 = std::chrono::steady_clock::now();
    const HostRun run = ToggleBesideAHost(dir.path(), locking, style, toggles);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::cout << "[ figures  ] host " << (locking ? "with" : "without") << " the lock, writing by " << style
              << ": " << run.lost << " of " << run.updates << " updates lost to " << toggles << " toggles in "
              << seconds << " s\n";
    EXPECT_GT(run.updates, 100) << "the host hardly wrote while the user toggled";
    if (locking) {
      EXPECT_EQ(run.lost, 0) << style;
    }
    // Whole files replace whole files: whoever wrote last, every other line
    // of the host's is there. (A host that rewrites in place without the
    // lock can be read half written; nothing is promised for it.)
    if (locking || std::string_view(style) == "rename") {
      const std::string now = ReadFile(dir.file("Brivant.ini"));
      for (const char* line :
           {"[Window]\r\nLeft=10\r\nTop=\"20\"\r\n", "Language=de\r\n", "; keep me\r\n[Last]"})
        EXPECT_NE(now.find(line), std::string::npos) << style << ": " << line << " is gone from\n" << now;
    }
  }
}

TEST(SettingsSafety, NoUpdateOfAHostThatTakesTheLockIsLost) { ToggleBesideHosts(true); }

// Without the lock a host's write can still fall between our last look at
// the file and the rename, so its losses are a figure, not a promise.
TEST(SettingsSafety, AHostWithoutTheLockGetsNoDamagedFile) { ToggleBesideHosts(false); }

// A host that keeps the lock past the one-shot save's wait: that save writes
// nothing rather than risk the host's update (the window's writer waits on;
// settings_lock_test.cpp).
TEST(SettingsSafety, ALockHeldTooLongSkipsTheWrite) {
  TempFolder dir;
  const std::string path = dir.file("Brivant.ini");
  WriteFile(path, Settings('0'));
  const int held = ::open((path + ".lock").c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  const int result = InChild([&] { return brv::SaveDontShowIntro(path, true) ? 0 : 1; });
  ::close(held);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(ReadFile(path), Settings('0'));
  EXPECT_TRUE(brv::SaveDontShowIntro(path, true));
  EXPECT_EQ(ReadFile(path), Settings('1'));
}

// A small file system of our own at `folder`, unmounted when the test ends.
class SmallFileSystem {
 public:
  explicit SmallFileSystem(const std::string& folder) : folder_(folder) {
    std::filesystem::create_directory(folder_);
    mounted_ = ::mount("tmpfs", folder_.c_str(), "tmpfs", 0, "size=64k,mode=0755") == 0;
  }
  ~SmallFileSystem() {
    if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  bool makeReadOnly() {
    return ::mount("tmpfs", folder_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=64k") == 0;
  }
  // Fills the file system until not one more byte fits.
  void fill() {
    const int fd = ::open((folder_ + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    const std::string block(4096, 'x');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    while (::write(fd, "x", 1) > 0) {
    }
    ::close(fd);
  }

 private:
  std::string folder_;
  bool mounted_ = false;
};

TEST(SettingsSafety, FullOrReadOnlyFileSystemKeepsTheOldFile) {
  if (::geteuid() != 0) {
    // Only root may mount; the file size limit below stands in for a full disk.
    GTEST_SKIP() << "needs root to mount a small file system (the size limit test covers a full disk)";
  }
  struct Case {
    const char* what;
    bool readOnly;
  };
  for (const Case& c : {Case{"full", false}, Case{"read-only", true}}) {
    TempFolder dir;
    SmallFileSystem fs(dir.file("fs"));
    ASSERT_TRUE(fs.mounted()) << "cannot mount a tmpfs: " << std::strerror(errno);
    const std::string path = dir.file("fs/Brivant.ini");
    WriteFile(path, Settings('0'));
    if (c.readOnly) {
      ASSERT_TRUE(fs.makeReadOnly()) << std::strerror(errno);
    } else {
      fs.fill();
    }
    EXPECT_FALSE(brv::SaveDontShowIntro(path, true)) << c.what;
    EXPECT_EQ(ReadFile(path), Settings('0')) << c.what;
    EXPECT_FALSE(brv::LoadDontShowIntro(path)) << c.what;
    // A new file in a new folder there fails the same way.
    EXPECT_FALSE(brv::SaveDontShowIntro(dir.file("fs/sub/Brivant.ini"), true)) << c.what;
    // No temporary file stays; a folder made on the way may, with the lock.
    EXPECT_EQ(OtherEntries(dir.file("fs"), {"Brivant.ini", kLock, "filler", "sub"}),
              std::vector<std::string>{})
        << c.what;
    if (std::filesystem::exists(dir.file("fs/sub"))) {
      EXPECT_EQ(OtherEntries(dir.file("fs/sub"), {kLock}), std::vector<std::string>{}) << c.what;
    }
  }
}

TEST(SettingsSafety, FileSizeLimitFailsTheWriteAndKeepsTheOldFile) {
  // A limit below the file's size makes every write of it fail, as a full disk
  // does; the signal the limit raises is ignored, as a program would.
  TempFolder dir;
  const std::string path = dir.file("Brivant.ini");
  WriteFile(path, Settings('0'));
  const int result = InChild([&] {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{32, 32};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 2;
    return brv::SaveDontShowIntro(path, true) ? 0 : 1;
  });
  EXPECT_EQ(result, 1) << "the write should have failed";
  EXPECT_EQ(ReadFile(path), Settings('0'));
  EXPECT_TRUE(OtherEntries(dir.path(), {"Brivant.ini", kLock}).empty());
}

TEST(SettingsSafety, LinkedSettingsFileKeepsEveryOtherByte) {
  // The file is a link to a shared one: the link stays, the target gets the
  // value, no temporary file stays beside either.
  TempFolder dir;
  std::filesystem::create_directory(dir.file("shared"));
  std::filesystem::create_directory(dir.file("config"));
  WriteFile(dir.file("shared/host.ini"), Settings('0'));
  const std::string link = dir.file("config/Brivant.ini");
  std::filesystem::create_symlink("../shared/host.ini", link);
  for (const bool state : {true, false, true}) {
    ASSERT_TRUE(brv::SaveDontShowIntro(link, state));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(std::filesystem::read_symlink(link), "../shared/host.ini");
    EXPECT_EQ(ReadFile(dir.file("shared/host.ini")), Settings(state ? '1' : '0'));
  }
  EXPECT_TRUE(OtherEntries(dir.file("shared"), {"host.ini"}).empty());
  EXPECT_TRUE(OtherEntries(dir.file("config"), {"Brivant.ini", kLock}).empty());
}

// Users for the tests below that need files of other owners; no account is
// needed for a user id. Only root can make such files or become such a user.
constexpr uid_t kUser = 61001;
constexpr uid_t kStranger = 61002;

bool CanActAsOthers() { return ::geteuid() == 0; }

// Runs `body` in a child process as user `uid` (with a group of the same
// number) and gives its exit status.
int AsUser(uid_t uid, const std::function<int()>& body) {
  return InChild([&] {
    if (uid != ::geteuid() && (::setresgid(uid, uid, uid) != 0 || ::setresuid(uid, uid, uid) != 0)) return 3;
    return body();
  });
}

void Own(const std::string& path, uid_t uid) {
  ASSERT_EQ(::lchown(path.c_str(), uid, uid), 0) << path << ": " << std::strerror(errno);
}

TEST(SettingsSafety, OnlyOurOwnLeftOversAreRemoved) {
  // Files beside the settings file that look like temporary files but are
  // not ours, or are ours and still in use: a write leaves every one alone.
  TempFolder dir;
  const std::string path = dir.file("Brivant.ini");
  WriteFile(path, Settings('0'));
  const std::vector<std::string> others = {".Brivant.ini.backup",
                                           ".Brivant.ini.AbC123",
                                           ".Brivant.ini.XXXXXX",
                                           "Brivant.ini~",
                                           ".Brivant.ini.swp",
                                           "Brivant.ini.tmp",
                                           ".Brivant.ini.brvintro-tmp.",
                                           ".Brivant.ini.brvintro-tmp.AbC1234",
                                           ".Brivant.ini.brvintro-tmp.AbC-12"};
  for (const std::string& name : others) WriteFile(dir.file(name), "not ours: " + name);
  // Ours in name, but a link, a folder or a file a live writer holds.
  const std::string ours = ".Brivant.ini.brvintro-tmp.";
  std::filesystem::create_symlink("Brivant.ini", dir.file(ours + "Link01"));
  std::filesystem::create_directory(dir.file(ours + "Fold01"));
  WriteFile(dir.file(ours + "Held01"), "a write in progress");
  const int held = ::open(dir.file(ours + "Held01").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  // A true left-over: ours in name, a regular file nobody holds.
  WriteFile(dir.file(ours + "Left01"), "left by a writer that was killed");
  std::vector<std::string> kept = others;
  kept.insert(kept.end(), {"Brivant.ini", kLock, ours + "Link01", ours + "Fold01", ours + "Held01"});
  if (CanActAsOthers()) {
    // Of another owner: not ours whatever its name.
    WriteFile(dir.file(ours + "Else01"), "another user's");
    Own(dir.file(ours + "Else01"), kStranger);
    kept.push_back(ours + "Else01");
  }

  ASSERT_TRUE(brv::SaveDontShowIntro(path, true));
  ::close(held);
  EXPECT_EQ(ReadFile(path), Settings('1'));
  EXPECT_EQ(OtherEntries(dir.path(), kept), std::vector<std::string>{}) << "the left-over stays";
  for (const std::string& name : others) EXPECT_EQ(ReadFile(dir.file(name)), "not ours: " + name) << name;
  for (const std::string& name : kept)
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(dir.file(name)))) << name;
}

TEST(SettingsSafety, LinksInFoldersOthersMayWrite) {
  // The settings folder holds a link Brivant.ini to the user's file
  // elsewhere. In a folder that others may write, only a link of the user's
  // or of root's is followed; any other is refused and nothing changes.
  struct Case {
    const char* what;
    mode_t folderMode;
    uid_t linkOwner;
    uid_t writer;
    bool followed;
  };
  const uid_t self = ::geteuid();
  const Case cases[] = {
      {"own link, folder all may write", 0777, self, self, true},
      {"own link, sticky folder", 01777, self, self, true},
      {"user's link, folder all may write", 0777, kUser, kUser, true},
      {"root's link, folder all may write", 0777, 0, kUser, true},
      {"stranger's link, folder all may write", 0777, kStranger, kUser, false},
      {"stranger's link, sticky folder", 01777, kStranger, kUser, false},
      {"stranger's link, folder the group may write", 0775, kStranger, kUser, false},
      {"stranger's link, folder only its owner may write", 0755, kStranger, kUser, true},
      {"stranger's link, root writing", 0777, kStranger, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const bool needsOthers = c.linkOwner != self || c.writer != self;
    if (needsOthers && !CanActAsOthers()) {
      std::cout << "[ skipped  ] " << c.what << ": needs root to make files of other users\n";
      continue;
    }
    TempFolder dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const std::string shared = dir.file("shared");
    const std::string config = dir.file("config");
    std::filesystem::create_directory(shared);
    std::filesystem::create_directory(config);
    const std::string target = shared + "/host.ini";
    const std::string link = config + "/Brivant.ini";
    WriteFile(target, Settings('0'));
    std::filesystem::create_symlink(target, link);
    if (CanActAsOthers()) {
      // The target and its folder belong to the writer; the settings folder
      // to the user, or to root when the writer is root.
      Own(shared, c.writer);
      Own(target, c.writer);
      Own(config, c.writer);
      Own(link, c.linkOwner);
    }
    ASSERT_EQ(::chmod(config.c_str(), c.folderMode), 0);
    struct stat before {};
    ASSERT_EQ(::stat(target.c_str(), &before), 0);

    const int result = AsUser(c.writer, [&] { return brv::SaveDontShowIntro(link, true) ? 0 : 1; });
    ASSERT_NE(result, 3) << "cannot become user " << c.writer;
    EXPECT_EQ(result, c.followed ? 0 : 1);
    EXPECT_EQ(ReadFile(target), Settings(c.followed ? '1' : '0'));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(std::filesystem::read_symlink(link), target);
    EXPECT_EQ(OtherEntries(config, {"Brivant.ini", kLock}), std::vector<std::string>{});
    EXPECT_EQ(OtherEntries(shared, {"host.ini"}), std::vector<std::string>{});
    if (!c.followed) {
      struct stat after {};
      ASSERT_EQ(::stat(target.c_str(), &after), 0);
      EXPECT_EQ(after.st_ino, before.st_ino);
      EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    }
  }
}

TEST(SettingsSafety, AFolderThatTakesNoNewFileGetsTheFileRewrittenInPlace) {
  // The user's own writable file in a folder the user cannot write: the
  // temporary file cannot be made, so the file is rewritten where it is. Where
  // the folder allows it the file is still replaced by a new one.
  struct Case {
    const char* what;
    bool folderWritable;
    std::string before;
    std::string after;
  };
  const std::string longer = "[Window]\nLeft=10\n";
  const Case cases[] = {
      {"writable folder", true, Settings('0'), Settings('1')},
      {"unwritable folder, same length", false, Settings('0'), Settings('1')},
      {"unwritable folder, the key added", false, longer, longer + "[Brivant]\nDontShowIntro=1\n"},
      {"unwritable folder, shorter", false, "[Brivant]\nDontShowIntro=\"  1  \"\n",
       "[Brivant]\nDontShowIntro=1\n"},
  };
  const uid_t writer = CanActAsOthers() ? kUser : ::geteuid();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const std::string folder = dir.file("config");
    std::filesystem::create_directory(folder);
    const std::string path = folder + "/Brivant.ini";
    WriteFile(path, c.before);
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    if (CanActAsOthers()) {
      // The file is the user's; the folder is root's unless the user may write it.
      Own(path, writer);
      if (c.folderWritable) Own(folder, writer);
    } else if (!c.folderWritable) {
      ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    }
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);

    const int result = AsUser(writer, [&] { return brv::SaveDontShowIntro(path, true) ? 0 : 1; });
    ASSERT_NE(result, 3) << "cannot become user " << writer;
    EXPECT_EQ(result, 0);
    EXPECT_EQ(ReadFile(path), c.after);
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino == before.st_ino, !c.folderWritable)
        << "replaced by a new file only where it can be";
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(after.st_uid, writer);
    EXPECT_EQ(OtherEntries(folder, {"Brivant.ini", kLock}), std::vector<std::string>{});
  }
}

TEST(SettingsSafety, AFullDiskLeavesAFileRewrittenInPlaceAsItWas) {
  // In place, a longer file needs room before any byte is changed.
  if (!CanActAsOthers()) GTEST_SKIP() << "needs root to mount a small file system";
  TempFolder dir;
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  SmallFileSystem fs(dir.file("fs"));
  ASSERT_TRUE(fs.mounted()) << "cannot mount a tmpfs: " << std::strerror(errno);
  const std::string path = dir.file("fs/Brivant.ini");
  // Just short of a whole page, so the longer file needs one more.
  const std::string before = "[Window]\nLeft=" + std::string(4096 - 20, '1') + "\n";
  WriteFile(path, before);
  Own(path, kUser);  // the folder stays root's: the user cannot make files in it
  fs.fill();
  const int result = AsUser(kUser, [&] { return brv::SaveDontShowIntro(path, true) ? 0 : 1; });
  EXPECT_EQ(result, 1) << "the write should have failed";
  EXPECT_EQ(ReadFile(path), before);
}

}  // namespace
