// The instance marker, the come-forward request and the server that hears it.
#include "singleinstance.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "comeforward.h"
#include "desktop.h"

namespace brv {
namespace {

constexpr int kWaitMs = 5000;  // an upper bound for something to happen, never a measure

// Waits until the spy has seen at least n signals.
bool WaitFor(QSignalSpy& spy, qsizetype n) {
  while (spy.count() < n)
    if (!spy.wait(kWaitMs)) break;
  return spy.count() >= n;
}

// A process of its own holding (or failing to hold) a marker until killed.
class MarkerChild {
 public:
  MarkerChild(const std::string& name, const std::string& folder)
      : MarkerChild([&] { return InstanceMarker::Acquire(name, folder); }) {}
  MarkerChild(const std::string& name, const MarkerPlaces& places)
      : MarkerChild([&] { return InstanceMarker::Acquire(name, places); }) {}
  explicit MarkerChild(const std::function<InstanceMarker()>& acquire) {
    int ready[2];
    if (::pipe(ready) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      InstanceMarker marker = acquire();
      const char state = marker.alreadyRunning() ? 'R' : marker.held() ? 'H' : 'F';
      if (::write(ready[1], &state, 1) != 1) ::_exit(1);
      for (;;) ::pause();
    }
    ::close(ready[1]);
    if (pid_ > 0 && ::read(ready[0], &state_, 1) != 1) state_ = '?';
    ::close(ready[0]);
  }
  ~MarkerChild() { kill(); }
  char state() const { return state_; }
  void kill() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  char state_ = '?';
};

int ConnectTo(const QString& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const QByteArray bytes = QFile::encodeName(path);
  std::memcpy(address.sun_path, bytes.constData(), static_cast<std::size_t>(bytes.size()) + 1);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// True when the server has closed its end (poll sees hang-up or end of data).
bool ClosedByPeer(int fd) {
  pollfd p{fd, POLLIN, 0};
  if (::poll(&p, 1, 0) <= 0) return false;
  char c;
  return (p.revents & (POLLHUP | POLLERR)) || ::recv(fd, &c, 1, MSG_DONTWAIT) <= 0;
}

class MarkerTest : public ::testing::Test {
 protected:
  QTemporaryDir dir_;
  std::string folder() const { return dir_.path().toStdString(); }
};

TEST_F(MarkerTest, LockHeldByAnotherProcessMeansRunningUntilItDies) {
  ASSERT_TRUE(dir_.isValid());
  MarkerChild child("brvintro", folder());
  ASSERT_EQ(child.state(), 'H');

  {
    InstanceMarker second = InstanceMarker::Acquire("brvintro", folder());
    EXPECT_TRUE(second.alreadyRunning());
    EXPECT_FALSE(second.held());
    // Another program file name is another marker, letter case included.
    for (const char* other : {"BrvIntro", "brvintro.exe", "brvintr"}) {
      InstanceMarker m = InstanceMarker::Acquire(other, folder());
      EXPECT_FALSE(m.alreadyRunning()) << other;
      EXPECT_TRUE(m.held()) << other;
    }
  }

  // The kernel drops the lock of a killed process: nothing stale remains.
  child.kill();
  InstanceMarker next = InstanceMarker::Acquire("brvintro", folder());
  EXPECT_FALSE(next.alreadyRunning());
  EXPECT_TRUE(next.held());

  // And now the new holder blocks the next process in turn.
  MarkerChild late("brvintro", folder());
  EXPECT_EQ(late.state(), 'R');
}

TEST_F(MarkerTest, LockLivesExactlyAsLongAsTheMarker) {
  auto first = std::make_unique<InstanceMarker>(InstanceMarker::Acquire("brvintro", folder()));
  ASSERT_TRUE(first->held());
  // Moving keeps the one lock; the moved-from marker must not release it.
  InstanceMarker moved = std::move(*first);
  first.reset();
  EXPECT_TRUE(moved.held());
  EXPECT_TRUE(InstanceMarker::Acquire("brvintro", folder()).alreadyRunning());

  InstanceMarker other = InstanceMarker::Acquire("other", folder());
  moved = std::move(other);  // assigning over a holder releases its lock
  EXPECT_FALSE(InstanceMarker::Acquire("brvintro", folder()).alreadyRunning());
  EXPECT_TRUE(InstanceMarker::Acquire("other", folder()).alreadyRunning());
}

// A library's child, forked and stuck before its exec, outlives the copy
// that made it: the lock must not pass to it.
TEST_F(MarkerTest, AForkedChildNeverKeepsTheLock) {
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t holder = ::fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    ::close(ready[0]);
    InstanceMarker marker = InstanceMarker::Acquire("brvintro", folder());
    if (!marker.held()) ::_exit(2);
    if (::fork() == 0) {
      // The grandchild: has the descriptor, never execs, never exits.
      const pid_t self = ::getpid();
      if (::write(ready[1], &self, sizeof self) != sizeof self) ::_exit(1);
      for (;;) ::pause();
    }
    ::_exit(0);  // the copy ends, its child lives on
  }
  ::close(ready[1]);
  int status = -1;
  ASSERT_EQ(::waitpid(holder, &status, 0), holder);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  pid_t grandchild = -1;
  ASSERT_EQ(::read(ready[0], &grandchild, sizeof grandchild), static_cast<ssize_t>(sizeof grandchild));
  ::close(ready[0]);
  ASSERT_GT(grandchild, 0);
  ASSERT_EQ(::kill(grandchild, 0), 0) << "the grandchild is gone";
  EXPECT_FALSE(CopyRunning("brvintro", MarkerPlaces{folder().c_str(), "/nonexistent"}));
  InstanceMarker next = InstanceMarker::Acquire("brvintro", folder());
  EXPECT_TRUE(next.held()) << "the forked child kept the lock";
  ::kill(grandchild, SIGKILL);
}

TEST_F(MarkerTest, RunningLooksWhereAStartWouldAndCreatesNothing) {
  const std::string xdg = folder() + "/run";
  const std::string tmp = folder() + "/tmp";
  ASSERT_EQ(::mkdir(xdg.c_str(), 0700), 0);
  ASSERT_EQ(::mkdir(tmp.c_str(), 0755), 0);
  const MarkerPlaces places{xdg.c_str(), tmp};
  EXPECT_FALSE(CopyRunning("brvintro", places));
  EXPECT_EQ(::access((xdg + "/brvintro").c_str(), F_OK), -1) << "asking made the marker";
  EXPECT_EQ(::access((tmp + "/brvintro-" + std::to_string(::getuid())).c_str(), F_OK), -1);
  {
    MarkerChild child("brvintro", xdg);
    ASSERT_EQ(child.state(), 'H');
    EXPECT_TRUE(CopyRunning("brvintro", places));
    EXPECT_FALSE(CopyRunning("BrvIntro", places));
    EXPECT_FALSE(CopyRunning("brvintro", MarkerPlaces{nullptr, tmp}));
  }
  EXPECT_FALSE(CopyRunning("brvintro", places)) << "the marker file alone counts as running";
  {
    // Asked in the process that holds it: running, and still held after.
    InstanceMarker own = InstanceMarker::Acquire("brvintro", places);
    ASSERT_TRUE(own.held());
    EXPECT_TRUE(CopyRunning("brvintro", places));
    MarkerChild other("brvintro", xdg);
    EXPECT_EQ(other.state(), 'R') << "asking dropped our own lock";
  }
  // A copy in the fallback folder (the runtime folder unusable) is found too.
  MarkerChild fallback("brvintro", PrivateRuntimeFolder(nullptr, tmp));
  ASSERT_EQ(fallback.state(), 'H');
  EXPECT_TRUE(CopyRunning("brvintro", MarkerPlaces{nullptr, tmp}));
  EXPECT_TRUE(CopyRunning("brvintro", MarkerPlaces{"relative", tmp}));
}

// Runs `body` in a child with a private mount namespace (root only), so a
// mount there touches nothing else; its exit code, -1 when it did not exit.
int InPrivateMounts(const std::function<int()>& body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
      ::_exit(100);
    ::_exit(body());
  }
  int status = -1;
  return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Root writes through any mode bits, so only a real read-only or full file
// system shows the fallback.
TEST_F(MarkerTest, RuntimeFolderThatTakesNoMarkerFallsBackToTheTemporaryFolder) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount a read-only runtime folder";
  const std::string xdg = folder() + "/run";
  const std::string tmp = folder() + "/tmp";
  ASSERT_EQ(::mkdir(xdg.c_str(), 0700), 0);
  ASSERT_EQ(::mkdir(tmp.c_str(), 0755), 0);
  const std::string own = tmp + "/brvintro-" + std::to_string(::getuid());
  for (const char* options : {"ro", "nr_inodes=1"}) {
    SCOPED_TRACE(options);
    const int failedStep = InPrivateMounts([&] {
      const std::string data = std::string("mode=0700,") + (std::strcmp(options, "ro") ? options : "");
      const unsigned long flags = std::strcmp(options, "ro") ? 0 : MS_RDONLY;
      if (::mount("tmpfs", xdg.c_str(), "tmpfs", flags, data.c_str()) != 0) return 101;
      // The folder itself passes as private: only making the file fails.
      if (PrivateRuntimeFolder(xdg.c_str(), tmp) != xdg) return 102;
      if (::open((xdg + "/probe").c_str(), O_RDWR | O_CREAT, 0600) >= 0) return 103;
      const MarkerPlaces places{xdg.c_str(), tmp};
      {
        InstanceMarker marker = InstanceMarker::Acquire("brvintro", places);
        if (!marker.held() || marker.folder() != own) return 104;
        MarkerChild second("brvintro", own);
        if (second.state() != 'R') return 105;
      }
      // --running finds a copy there by the same rule (a lock is seen only
      // from another process).
      MarkerChild holder("brvintro", own);
      if (holder.state() != 'H') return 106;
      return CopyRunning("brvintro", places) ? 0 : 107;
    });
    EXPECT_EQ(failedStep, 0);
  }
}

TEST_F(MarkerTest, MarkerThatCannotBeMadeRunsAsFirstCopy) {
  const std::string target = folder() + "/target";
  ASSERT_EQ(::symlink(target.c_str(), (folder() + "/linked").c_str()), 0);
  ASSERT_EQ(::mkdir((folder() + "/adir").c_str(), 0700), 0);
  struct Case {
    std::string name, folder;
  } cases[] = {
      {"brvintro", folder() + "/missing"},
      {"brvintro", ""},
      {"", folder()},
      {"a/b", folder()},
      {"..", folder()},
      {std::string(256, 'x'), folder()},
      {"linked", folder()},  // never follows a planted link
      {"adir", folder()},
  };
  for (const Case& c : cases) {
    InstanceMarker m = InstanceMarker::Acquire(c.name, c.folder);
    EXPECT_FALSE(m.alreadyRunning()) << c.name << " in " << c.folder;
    EXPECT_FALSE(m.held()) << c.name << " in " << c.folder;
  }
  EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(target)));

  // A lock file left from an earlier run is simply reused.
  InstanceMarker reused = InstanceMarker::Acquire("brvintro", folder());
  reused = InstanceMarker::Acquire("other", folder());
  EXPECT_TRUE(InstanceMarker::Acquire("brvintro", folder()).held());
  struct stat st {};
  ASSERT_EQ(::stat((folder() + "/brvintro").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(ProgramFileName, IsTheRunningProgramsOwnFileName) {
  EXPECT_EQ(OwnProgramFileName(),
            QFileInfo(QCoreApplication::applicationFilePath()).fileName().toStdString());
  EXPECT_EQ(InstanceMarker::Acquire().exeName(), OwnProgramFileName());
}

TEST_F(MarkerTest, RuntimeFolderIsPrivateOrNothing) {
  const std::string uid = std::to_string(::getuid());
  const std::string own = folder() + "/brvintro-" + uid;

  // A proper runtime folder is used as it is.
  EXPECT_EQ(PrivateRuntimeFolder(folder().c_str(), "/nonexistent"), folder());

  // Unset, relative or shared runtime folders fall back to our own, made 0700.
  const std::string shared = folder() + "/shared";
  ASSERT_EQ(::mkdir(shared.c_str(), 0755), 0);
  ASSERT_EQ(::chmod(shared.c_str(), 0755), 0);
  for (const char* xdg : {static_cast<const char*>(nullptr), "", "relative/run", shared.c_str()}) {
    EXPECT_EQ(PrivateRuntimeFolder(xdg, folder()), own) << (xdg ? xdg : "(unset)");
    struct stat st {};
    ASSERT_EQ(::lstat(own.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
  }

  // Our fallback must be a real folder of ours that nobody else may enter.
  const std::string parentOpen = folder() + "/p1";
  ASSERT_EQ(::mkdir(parentOpen.c_str(), 0700), 0);
  ASSERT_EQ(::mkdir((parentOpen + "/brvintro-" + uid).c_str(), 0755), 0);
  ASSERT_EQ(::chmod((parentOpen + "/brvintro-" + uid).c_str(), 0755), 0);
  EXPECT_EQ(PrivateRuntimeFolder(nullptr, parentOpen), "");

  const std::string parentLink = folder() + "/p2";
  ASSERT_EQ(::mkdir(parentLink.c_str(), 0700), 0);
  ASSERT_EQ(::symlink(own.c_str(), (parentLink + "/brvintro-" + uid).c_str()), 0);
  EXPECT_EQ(PrivateRuntimeFolder(nullptr, parentLink), "");

  EXPECT_EQ(PrivateRuntimeFolder(nullptr, folder() + "/missing"), "");

  // Without a folder the marker holds nothing and the copy runs as a first copy.
  EXPECT_FALSE(InstanceMarker::Acquire("brvintro", "").alreadyRunning());
}

TEST_F(MarkerTest, SocketPathIsPerProgramFileAndTitle) {
  const InstanceMarker m = InstanceMarker::Acquire("brvintro", folder());
  const std::string path = m.socketPath("Brivant Intro");
  EXPECT_EQ(path.rfind(folder() + "/brvintro.", 0), 0u) << path;
  EXPECT_EQ(InstanceMarker::Acquire("brvintro", folder()).socketPath("Brivant Intro"), path);

  // Titles that a plain replacement would merge stay apart.
  std::vector<std::string> paths;
  for (const char* title : {"Brivant Intro", "Brivant_Intro", "Brivant%20Intro", "Brivant/Intro", ""})
    paths.push_back(m.socketPath(title));
  for (std::size_t i = 0; i < paths.size(); ++i) {
    EXPECT_EQ(paths[i].find('/', folder().size() + 1), std::string::npos) << paths[i];
    for (std::size_t j = i + 1; j < paths.size(); ++j) EXPECT_NE(paths[i], paths[j]);
  }
  EXPECT_NE(InstanceMarker::Acquire("BrvIntro", folder()).socketPath("Brivant Intro"), path);

  // A name too long for a socket address still gives a usable, distinct path.
  const std::string longName(200, 'n');
  const InstanceMarker l = InstanceMarker::Acquire(longName, folder());
  const std::string a = l.socketPath("Brivant Intro"), b = l.socketPath("Other");
  EXPECT_FALSE(a.empty());
  EXPECT_LT(a.size(), sizeof(sockaddr_un::sun_path));
  EXPECT_NE(a, b);

  EXPECT_EQ(InstanceMarker::Acquire("brvintro", folder() + "/missing").socketPath("Brivant Intro"), "");
}

class ServerTest : public MarkerTest {
 protected:
  // Long beside a test's own steps, short beside the real two seconds.
  static constexpr int kSilenceMs = 400;
  void SetUp() override {
    ASSERT_TRUE(marker_.held());
    server_.setSilenceTimeout(kSilenceMs);
    ASSERT_TRUE(server_.listen(marker_, "Brivant Intro"));
  }
  InstanceMarker secondCopy() const { return InstanceMarker::Acquire("brvintro", folder()); }
  void expectNothingHeardFrom(const std::function<void()>& peer) {
    const auto droppedBefore = dropped_.count();
    const auto forwardBefore = forward_.count();
    peer();
    EXPECT_TRUE(WaitFor(dropped_, droppedBefore + 1));
    EXPECT_EQ(forward_.count(), forwardBefore);
  }

  InstanceMarker marker_ = InstanceMarker::Acquire("brvintro", folder());
  ComeForwardServer server_;
  QSignalSpy forward_{&server_, &ComeForwardServer::comeForward};
  QSignalSpy dropped_{&server_, &ComeForwardServer::dropped};
};

TEST_F(ServerTest, SecondCopyRequestComesForwardOnce) {
  const InstanceMarker second = secondCopy();
  ASSERT_TRUE(second.alreadyRunning());
  EXPECT_EQ(QString::fromStdString(second.socketPath("Brivant Intro")), server_.socketPath());
  EXPECT_TRUE(SendComeForward(second, "Brivant Intro"));
  EXPECT_TRUE(WaitFor(forward_, 1));
  // A later connection is handled after this one: if the request had counted
  // twice we would see it by now.
  expectNothingHeardFrom([&] { ::close(ConnectTo(server_.socketPath())); });
  EXPECT_EQ(forward_.count(), 1);
  EXPECT_EQ(dropped_.count(), 1);

  EXPECT_TRUE(SendComeForward(second, "Brivant Intro"));
  EXPECT_TRUE(WaitFor(forward_, 2));
}

TEST_F(ServerTest, AnythingButTheRequestIsDropped) {
  const std::string request = kComeForwardRequest;
  const std::string messages[] = {
      "",
      "come-forward",
      "COME-FORWARD\n",
      request + "x",
      request + request,
      "\n",
      std::string(ComeForwardServer::kReadBound * 3, 'z'),
      std::string("come-\0forward\n", 14),
  };
  for (const std::string& message : messages) {
    SCOPED_TRACE(testing::PrintToString(message.substr(0, 20)));
    expectNothingHeardFrom([&] {
      const int fd = ConnectTo(server_.socketPath());
      ASSERT_GE(fd, 0);
      ASSERT_EQ(::send(fd, message.data(), message.size(), MSG_NOSIGNAL),
                static_cast<ssize_t>(message.size()));
      ::close(fd);
    });
  }
}

TEST_F(ServerTest, TheSecondStartsHintsArriveWithTheRequest) {
  const ActivationHint hint{"launcher-12-host-brvintro-0_TIME4711", "0f3c2a9e-token"};
  EXPECT_TRUE(SendComeForward(secondCopy(), "Brivant Intro", hint));
  ASSERT_TRUE(WaitFor(forward_, 1));
  EXPECT_EQ(forward_.at(0).at(0).toString().toStdString(), hint.startupId);
  EXPECT_EQ(forward_.at(0).at(1).toString().toStdString(), hint.activationToken);
  // A hint that cannot be passed on is left out; the request still counts.
  EXPECT_TRUE(SendComeForward(secondCopy(), "Brivant Intro", {"two words", std::string(300, 't')}));
  ASSERT_TRUE(WaitFor(forward_, 2));
  EXPECT_EQ(forward_.at(1).at(0).toString(), QString());
  EXPECT_EQ(forward_.at(1).at(1).toString(), QString());
}

TEST(ComeForwardRequestTest, HintsGoAsLinesAndOnlyWholeRequestsAreRead) {
  struct Case {
    std::string message;
    std::optional<ActivationHint> read;
  };
  const std::string longest(kMaxHintLength, 'k');
  const Case cases[] = {
      {"come-forward\n", ActivationHint{}},
      {"come-forward\nstartup-id id_TIME5\n", ActivationHint{"id_TIME5", ""}},
      {"come-forward\nactivation-token tok\n", ActivationHint{"", "tok"}},
      {"come-forward\nactivation-token tok\nstartup-id id\n", ActivationHint{"id", "tok"}},
      {"come-forward\nstartup-id " + longest + "\n", ActivationHint{longest, ""}},
      // Not a request: a hint twice, unknown, empty, too long, with a blank or
      // a control character, or a line cut off.
      {"come-forward\nstartup-id a\nstartup-id b\n", std::nullopt},
      {"come-forward\ndisplay :0\n", std::nullopt},
      {"come-forward\nstartup-id \n", std::nullopt},
      {"come-forward\nstartup-id " + longest + "k\n", std::nullopt},
      {"come-forward\nactivation-token a b\n", std::nullopt},
      {"come-forward\nactivation-token a\tb\n", std::nullopt},
      {"come-forward\nstartup-id id", std::nullopt},
      {"come-forward\n\n", std::nullopt},
      {"startup-id id\ncome-forward\n", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.message.substr(0, 60)));
    const std::optional<ActivationHint> read = ParseComeForwardRequest(c.message);
    ASSERT_EQ(read.has_value(), c.read.has_value());
    if (read) {
      EXPECT_EQ(*read, *c.read);
    }
  }
  // What the second copy sends is read back as it was.
  const ActivationHint hint{"host-1-2_TIME77", "abc-DEF.123"};
  EXPECT_EQ(ParseComeForwardRequest(ComeForwardRequest(hint)), hint);
  EXPECT_EQ(ComeForwardRequest({"a b", "\x7f"}), kComeForwardRequest);
  EXPECT_LE(ComeForwardRequest({longest, longest}).size(),
            static_cast<std::size_t>(ComeForwardServer::kReadBound));
}

TEST_F(ServerTest, OversizedMessageIsCutOffWithoutStallingTheWindow) {
  const QString path = server_.socketPath();
  const std::string big(1 << 20, 'y');
  ssize_t sent = -1;
  // The writer blocks as the server stops reading, so it gets its own thread.
  std::thread writer([&] {
    const int fd = ConnectTo(path);
    if (fd < 0) return;
    timeval timeout{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    sent = ::send(fd, big.data(), big.size(), MSG_NOSIGNAL);
    ::close(fd);
  });
  QTimer tick;
  QSignalSpy ticks(&tick, &QTimer::timeout);
  tick.start(10);
  EXPECT_TRUE(WaitFor(dropped_, 1));
  EXPECT_TRUE(WaitFor(ticks, 3));
  writer.join();
  EXPECT_LT(sent, static_cast<ssize_t>(big.size())) << "the server read the whole megabyte";
  EXPECT_EQ(forward_.count(), 0);
}

TEST_F(ServerTest, SilentPeerBlocksNeitherTheLoopNorOthersAndIsTimedOut) {
  const int silent = ConnectTo(server_.socketPath());
  ASSERT_GE(silent, 0);
  QTimer tick;
  QSignalSpy ticks(&tick, &QTimer::timeout);
  tick.start(10);
  EXPECT_TRUE(WaitFor(ticks, 3));
  EXPECT_TRUE(SendComeForward(secondCopy(), "Brivant Intro"));
  EXPECT_TRUE(WaitFor(forward_, 1));
  EXPECT_EQ(dropped_.count(), 0) << "the silent peer was dropped before its time";
  EXPECT_TRUE(WaitFor(dropped_, 1));
  EXPECT_TRUE(ClosedByPeer(silent));
  ::close(silent);
  EXPECT_EQ(forward_.count(), 1);
}

TEST_F(ServerTest, IdlePeersInEverySlotNeverKeepARequestOut) {
  std::vector<int> fds;
  for (int i = 0; i < ComeForwardServer::kMaxConnections; ++i) {
    const int fd = ConnectTo(server_.socketPath());
    ASSERT_GE(fd, 0);
    fds.push_back(fd);
  }
  // One more idle peer pushes out the oldest, and only that one.
  const int late = ConnectTo(server_.socketPath());
  ASSERT_GE(late, 0);
  ASSERT_TRUE(WaitFor(dropped_, 1));
  EXPECT_TRUE(ClosedByPeer(fds[0]));
  for (std::size_t i = 1; i < fds.size(); ++i) EXPECT_FALSE(ClosedByPeer(fds[i])) << i;
  // With every slot still taken, a real second start is heard at once.
  EXPECT_TRUE(SendComeForward(secondCopy(), "Brivant Intro"));
  EXPECT_TRUE(WaitFor(forward_, 1));
  EXPECT_TRUE(ClosedByPeer(fds[1]));
  // The rest are timed out and every slot comes back.
  fds.push_back(late);
  EXPECT_TRUE(WaitFor(dropped_, static_cast<qsizetype>(fds.size())));
  for (const int fd : fds) {
    EXPECT_TRUE(ClosedByPeer(fd));
    ::close(fd);
  }
  EXPECT_TRUE(SendComeForward(secondCopy(), "Brivant Intro"));
  EXPECT_TRUE(WaitFor(forward_, 2));
}

TEST_F(ServerTest, RequestFromAnotherUserIsRefused) {
  server_.setAcceptedUid(::getuid() + 1);
  expectNothingHeardFrom([&] { EXPECT_TRUE(SendComeForward(secondCopy(), "Brivant Intro")); });
}

// The real thing needs root to become another user. Without root the check is
// still exercised, through the accepted user id.
TEST_F(ServerTest, ProcessOfAnotherUserIsRefused) {
  if (::geteuid() != 0) {
    std::fprintf(stderr, "not root: refusing by accepted user id instead of a real other user\n");
    server_.setAcceptedUid(::getuid() + 1);
    expectNothingHeardFrom([&] { EXPECT_TRUE(SendComeForward(secondCopy(), "Brivant Intro")); });
    return;
  }
  // Let the other user reach the socket, so only the server's own check stands.
  ASSERT_EQ(::chmod(folder().c_str(), 0711), 0);
  const QByteArray path = QFile::encodeName(server_.socketPath());
  ASSERT_EQ(::chmod(path.constData(), 0777), 0);
  const auto droppedBefore = dropped_.count();
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()) + 1);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) ::_exit(3);
    const ssize_t n = ::send(fd, kComeForwardRequest, std::strlen(kComeForwardRequest), MSG_NOSIGNAL);
    ::_exit(n == static_cast<ssize_t>(std::strlen(kComeForwardRequest)) ? 0 : 4);
  }
  ASSERT_GT(pid, 0);
  int status = -1;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0) << "the other user could not even send";
  EXPECT_TRUE(WaitFor(dropped_, droppedBefore + 1));
  EXPECT_EQ(forward_.count(), 0);
}

TEST_F(ServerTest, OnlyTheSameTitleIsFound) {
  const InstanceMarker second = secondCopy();
  EXPECT_FALSE(SendComeForward(second, "Brivant Intro 2"));
  EXPECT_FALSE(SendComeForward(second, ""));
  EXPECT_FALSE(SendComeForward(InstanceMarker::Acquire("BrvIntro", folder()), "Brivant Intro"));
  EXPECT_TRUE(SendComeForward(second, "Brivant Intro"));
  EXPECT_TRUE(WaitFor(forward_, 1));
}

TEST_F(ServerTest, ASecondCopyNeverTakesOverTheSocket) {
  const InstanceMarker second = secondCopy();
  ComeForwardServer intruder;
  EXPECT_FALSE(intruder.listen(second, "Brivant Intro"));
  EXPECT_FALSE(server_.listen(marker_, "Brivant Intro")) << "listening twice";
  EXPECT_TRUE(SendComeForward(second, "Brivant Intro"));
  EXPECT_TRUE(WaitFor(forward_, 1));
}

TEST_F(MarkerTest, NothingListeningMeansNothingSent) {
  const InstanceMarker first = InstanceMarker::Acquire("brvintro", folder());
  const InstanceMarker second = InstanceMarker::Acquire("brvintro", folder());
  ASSERT_TRUE(second.alreadyRunning());
  EXPECT_FALSE(SendComeForward(second, "Brivant Intro"));

  // A socket file left by a copy that died: refused, and the next holder
  // listens over it.
  const std::string path = first.socketPath("Brivant Intro");
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ::close(fd);
  EXPECT_FALSE(SendComeForward(second, "Brivant Intro"));

  ComeForwardServer server;
  QSignalSpy forward(&server, &ComeForwardServer::comeForward);
  ASSERT_TRUE(server.listen(first, "Brivant Intro"));
  EXPECT_TRUE(SendComeForward(second, "Brivant Intro"));
  EXPECT_TRUE(WaitFor(forward, 1));
}

TEST(BringForwardTest, RestoresMinimisedAndShowsHidden) {
  QWidget minimised;
  minimised.show();
  minimised.setWindowState(Qt::WindowMinimized);
  ASSERT_TRUE(minimised.windowState() & Qt::WindowMinimized);
  BringForward(&minimised);
  EXPECT_FALSE(minimised.windowState() & Qt::WindowMinimized);
  EXPECT_TRUE(minimised.isVisible());

  QWidget hidden;
  BringForward(&hidden);
  EXPECT_TRUE(hidden.isVisible());
  EXPECT_FALSE(hidden.windowState() & Qt::WindowMinimized);
  BringForward(nullptr);
}


// Starts whose environments differ meet in the user's own cache folder: a
// launcher's, a shell's after su with another runtime folder or none, and a
// start whose runtime folder took no marker when it started.
TEST_F(MarkerTest, EveryStartOfTheUserMeetsInItsOwnFolders) {
  const std::string a = folder() + "/run-a";
  const std::string b = folder() + "/run-b";
  const std::string shared = folder() + "/shared";  // not private: takes no marker
  const std::string tmp = folder() + "/tmp";
  const std::string home = folder() + "/home";
  for (const std::string& f : {a, b, tmp, home}) ASSERT_EQ(::mkdir(f.c_str(), 0700), 0);
  ASSERT_EQ(::mkdir(shared.c_str(), 0755), 0);
  const std::string cache = home + "/.cache";
  struct Case {
    const char* what;
    const char* first;
    const char* second;
  };
  const Case cases[] = {
      {"another runtime folder", a.c_str(), b.c_str()},
      {"no runtime folder", a.c_str(), nullptr},
      {"from none to one", nullptr, a.c_str()},
      {"a runtime folder that became usable", shared.c_str(), a.c_str()},
      {"one that is no longer usable", a.c_str(), shared.c_str()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const MarkerPlaces firstPlaces(c.first, tmp, cache, home);
    const MarkerPlaces secondPlaces(c.second, tmp, cache, home);
    MarkerChild first("brvintro", firstPlaces);
    ASSERT_EQ(first.state(), 'H');
    EXPECT_TRUE(CopyRunning("brvintro", secondPlaces));
    MarkerChild second("brvintro", secondPlaces);
    EXPECT_EQ(second.state(), 'R');
    first.kill();
    EXPECT_FALSE(CopyRunning("brvintro", secondPlaces));
  }
  // The cache folder comes first; nothing is made in the temporary folder.
  EXPECT_EQ(::access((cache + "/brvintro/brvintro").c_str(), F_OK), 0);
  EXPECT_EQ(::access((tmp + "/brvintro-" + std::to_string(::getuid())).c_str(), F_OK), -1);
}

// A folder "brvintro-<uid>" that another user made first in the shared
// temporary folder is passed over: the user's own folders come before it.
TEST_F(MarkerTest, AnotherUsersFolderInTheTemporaryFolderIsPassedOver) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make another user's folder";
  const std::string tmp = folder() + "/tmp";
  const std::string home = folder() + "/home";
  ASSERT_EQ(::mkdir(tmp.c_str(), 01777), 0);
  ASSERT_EQ(::chmod(tmp.c_str(), 01777), 0);
  ASSERT_EQ(::mkdir(home.c_str(), 0700), 0);
  const std::string squatted = tmp + "/brvintro-" + std::to_string(::getuid());
  ASSERT_EQ(::mkdir(squatted.c_str(), 0777), 0);
  ASSERT_EQ(::chown(squatted.c_str(), 61004, 61004), 0);
  for (const std::string& cache : {home + "/.cache", std::string()}) {
    SCOPED_TRACE(cache.empty() ? "no cache folder: the home" : "the cache folder");
    const MarkerPlaces places(nullptr, tmp, cache, home);
    MarkerChild first("brvintro", places);
    ASSERT_EQ(first.state(), 'H');
    MarkerChild second("brvintro", places);
    EXPECT_EQ(second.state(), 'R');
    EXPECT_TRUE(CopyRunning("brvintro", places));
  }
  EXPECT_EQ(::access((home + "/.brvintro/brvintro").c_str(), F_OK), 0);
  EXPECT_EQ(::access((squatted + "/brvintro").c_str(), F_OK), -1);
}

// Sets an environment variable for one scope.
class Setenv {
 public:
  Setenv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~Setenv() {
    if (old_.empty()) {
      ::unsetenv(name_);
    } else {
      ::setenv(name_, old_.c_str(), 1);
    }
  }
  Setenv(const Setenv&) = delete;
  Setenv& operator=(const Setenv&) = delete;

 private:
  const char* name_;
  std::string old_;
};

TEST_F(MarkerTest, APrivateTmpdirIsTheTemporaryFolder) {
  const std::string own = folder() + "/own-tmp";
  const std::string open = folder() + "/open-tmp";
  ASSERT_EQ(::mkdir(own.c_str(), 0700), 0);
  ASSERT_EQ(::mkdir(open.c_str(), 0777), 0);
  ASSERT_EQ(::chmod(open.c_str(), 0777), 0);
  const Setenv home("HOME", folder());
  {
    const Setenv tmp("TMPDIR", own);
    EXPECT_EQ(MarkerPlaces::FromEnvironment().fallbackParent, own);
    EXPECT_EQ(MarkerPlaces::FromEnvironment().homeFolder, folder());
  }
  for (const std::string& other : {open, std::string("relative"), folder() + "/missing"}) {
    const Setenv tmp("TMPDIR", other);
    EXPECT_EQ(MarkerPlaces::FromEnvironment().fallbackParent, "/tmp") << other;
  }
}

// A copy that can lock its runtime folder's old marker but not listen there
// listens in its own cache folder and says so in every marker it holds; a
// second start in another process finds it from the runtime folder.
TEST_F(MarkerTest, ACopyThatCannotListenBesideItsMarkerListensElsewhere) {
  const std::string xdg = folder() + "/run";
  const std::string home = folder() + "/home";
  ASSERT_EQ(::mkdir(xdg.c_str(), 0700), 0);
  ASSERT_EQ(::mkdir(home.c_str(), 0700), 0);
  const MarkerPlaces places(xdg.c_str(), folder(), home + "/.cache", home);
  InstanceMarker first = InstanceMarker::Acquire("brvintro", places);
  ASSERT_TRUE(first.held());
  ASSERT_EQ(first.folder(), xdg);
  // Something that is no socket, and that no one may remove, where ours would go.
  ASSERT_EQ(::mkdir(first.socketPath("Brivant Intro").c_str(), 0700), 0);
  ComeForwardServer server;
  QSignalSpy forward(&server, &ComeForwardServer::comeForward);
  ASSERT_TRUE(server.listen(first, "Brivant Intro"));
  EXPECT_TRUE(server.socketPath().startsWith(QString::fromStdString(home + "/.cache/brvintro/")))
      << server.socketPath().toStdString();
  const pid_t pid = ::fork();
  if (pid == 0) {
    const InstanceMarker second = InstanceMarker::Acquire("brvintro", MarkerPlaces(xdg.c_str(), folder()));
    ::_exit(!second.alreadyRunning() ? 2 : SendComeForward(second, "Brivant Intro") ? 0 : 3);
  }
  EXPECT_TRUE(WaitFor(forward, 1));
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "2: not running; 3: not heard";
}

// A second start while the first copy holds the marker but is still starting
// (not listening yet) waits for it, within a bound; one that never listens
// is given up, and the second start says so (its caller, main).
TEST_F(MarkerTest, ASecondStartWaitsForACopyStillStarting) {
  const std::string runtime = folder();
  const MarkerPlaces places(runtime.c_str(), runtime);
  InstanceMarker first = InstanceMarker::Acquire("brvintro", places);
  ASSERT_TRUE(first.held());
  const auto secondStart = [&](long waitMs) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      const InstanceMarker second = InstanceMarker::Acquire("brvintro", places);
      ::_exit(!second.alreadyRunning() ? 2 : SendComeForward(second, "Brivant Intro", {}, waitMs) ? 0 : 3);
    }
    return pid;
  };
  const auto exitCode = [](pid_t pid) {
    int status = 0;
    return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  // Nobody ever listens: given up after the bound.
  EXPECT_EQ(exitCode(secondStart(200)), 3);
  // The first copy begins to listen while the second start waits.
  const pid_t waiting = secondStart(kListenerWaitMs);
  ComeForwardServer server;
  QSignalSpy forward(&server, &ComeForwardServer::comeForward);
  QTimer::singleShot(300, &server, [&] { server.listen(first, "Brivant Intro"); });
  EXPECT_TRUE(WaitFor(forward, 1));
  EXPECT_EQ(exitCode(waiting), 0);
}

}  // namespace
}  // namespace brv
