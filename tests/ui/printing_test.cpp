// Printing without a print server: the failures that are decided before a job
// exists. Printing to a real queue is covered end to end.
#include "printing.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocale>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "fd.h"
#include "translation.h"

// Under AddressSanitizer a request for more memory than exists ends the
// process; the too-large window below needs it to fail as it does without.
// GCC says so by __SANITIZE_ADDRESS__, clang 14 only by __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define BRV_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BRV_TEST_ASAN 1
#endif
#endif
#ifdef BRV_TEST_ASAN
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }
#endif

namespace {

// Points the print system at a socket in a private folder, with no
// client-side default destination, and puts the environment back afterwards.
class PrintingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    for (const char* name : {"CUPS_SERVER", "HOME", "PRINTER", "LPDEST"}) {
      const char* value = std::getenv(name);
      saved_.push_back({name, value ? std::optional<std::string>(value) : std::nullopt});
      unsetenv(name);
    }
    setenv("HOME", dir_.path().toLocal8Bit().constData(), 1);
    setenv("CUPS_SERVER", socketPath().toLocal8Bit().constData(), 1);
    window_.resize(120, 80);
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      if (value)
        setenv(name, value->c_str(), 1);
      else
        unsetenv(name);
    }
  }
  QString socketPath() const { return dir_.filePath("cups.sock"); }

  static std::string MessageOf(QWidget* window,
                               std::chrono::milliseconds reachTimeout = brv::kPrintReachTimeout) {
    try {
      brv::PrintWindow(window, reachTimeout);
    } catch (const brv::PrintError& e) {
      return e.what();
    }
    return "(printed)";
  }

  QTemporaryDir dir_;
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
  QWidget window_;
};

TEST_F(PrintingTest, NoPrintServerMeansNoDefaultPrinter) {
  EXPECT_EQ(MessageOf(&window_), "There is no default printer currently selected");
  // Nothing of a failed press carries over to the next.
  EXPECT_EQ(MessageOf(&window_), "There is no default printer currently selected");
}

// The message is the window's own words: in the user's language where the
// program has it, in English otherwise.
TEST_F(PrintingTest, NoDefaultPrinterIsToldInTheUsersLanguage) {
  const std::pair<const char*, const char*> cases[] = {
      {"C", "There is no default printer currently selected"},
      {"en_US", "There is no default printer currently selected"},
      {"de_DE", "Derzeit ist kein Standarddrucker ausgew\u00e4hlt"},
      {"fr_FR", "Aucune imprimante par d\u00e9faut n'est s\u00e9lectionn\u00e9e"},
  };
  for (const auto& [locale, message] : cases) {
    SCOPED_TRACE(locale);
    brv::InstallTranslation(QLocale(QString::fromLatin1(locale)));
    EXPECT_EQ(QString::fromStdString(MessageOf(&window_)), QString::fromUtf8(message));
  }
  brv::InstallTranslation(QLocale::c());
}

TEST_F(PrintingTest, ADefaultNamedOnlyOnTheClientIsNotInstalled) {
  setenv("PRINTER", "nosuchqueue", 1);
  EXPECT_EQ(MessageOf(&window_), "There is no default printer currently selected");
}

TEST_F(PrintingTest, AWindowTooLargeToCaptureIsReportedBeforeAnyJob) {
  // The largest window takes a petabyte as an image: the capture fails,
  // before the print system is asked, which would say there is no printer.
  window_.resize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  ASSERT_EQ(window_.width(), QWIDGETSIZE_MAX);
  EXPECT_EQ(MessageOf(&window_), "Out of memory");
}

// A print server that takes every connection, reads what it is sent and
// never answers, on its own thread, so that it stays silent whatever the
// event loop does. It gives up and closes everything after kGiveUpMs, which
// lets a client that waits without a bound end too, failing the test rather
// than hanging it.
class SilentServer {
 public:
  static constexpr int kGiveUpMs = 30000;

  explicit SilentServer(const QString& path) {
    fd_.reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = path.toLocal8Bit();
    std::memcpy(address.sun_path, name.constData(), static_cast<std::size_t>(name.size()) + 1);
    listening_ = fd_ && ::bind(fd_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                 ::listen(fd_.get(), 16) == 0;
    if (listening_) thread_ = std::thread([this] { run(); });
  }
  ~SilentServer() { stop(); }
  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;

  bool listening() const { return listening_; }
  bool gaveUp() const { return gaveUp_; }
  int connections() const { return connections_; }
  // Closes every connection and stops listening: the clients see the server gone.
  void stop() {
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
  }

 private:
  void run() {
    std::vector<brv::Fd> peers;
    QElapsedTimer clock;
    clock.start();
    while (!stopping_) {
      if (clock.elapsed() > kGiveUpMs) {
        gaveUp_ = true;
        break;
      }
      std::vector<pollfd> watched{{fd_.get(), POLLIN, 0}};
      for (const brv::Fd& peer : peers) watched.push_back({peer.get(), POLLIN, 0});
      if (::poll(watched.data(), watched.size(), 20) <= 0) continue;
      if (watched[0].revents & POLLIN) {
        brv::Fd peer(::accept4(fd_.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (peer) {
          peers.push_back(std::move(peer));
          ++connections_;
        }
      }
      char sink[4096];
      for (std::size_t i = 1; i < watched.size(); ++i) {
        if (watched[i].revents & POLLIN) [[maybe_unused]]
          const ssize_t n = ::read(watched[i].fd, sink, sizeof sink);
      }
    }
    peers.clear();
    // Gone for good: a client that tries again is refused.
    fd_.reset();
  }

  brv::Fd fd_;
  bool listening_ = false;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> gaveUp_{false};
  std::atomic<int> connections_{0};
};

// Stops the server and waits, with a bound, until no hand-over is pending.
bool EndsOnceTheServerGoes(SilentServer& silent) {
  silent.stop();
  QElapsedTimer clock;
  clock.start();
  while (brv::PrintHandOverPending() && clock.elapsed() < SilentServer::kGiveUpMs)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return !brv::PrintHandOverPending();
}

TEST_F(PrintingTest, AServerThatNeverAnswersCountsAsNoDefaultPrinter) {
  SilentServer silent(socketPath());
  ASSERT_TRUE(silent.listening());
  // The program waits 5 s; a shorter wait shows the same in less time.
  constexpr std::chrono::milliseconds reach{300};
  QElapsedTimer clock;
  clock.start();
  EXPECT_EQ(MessageOf(&window_, reach), "There is no default printer currently selected");
  // Qt's coarse timers may fire up to 5 % early.
  EXPECT_GE(clock.elapsed(), reach.count() * 9 / 10) << "gave up before the wait was over";
  EXPECT_GT(silent.connections(), 0) << "the print system never asked";
  EXPECT_FALSE(silent.gaveUp()) << "the print waited for the server to go";
  // A print given up on is still with the print system until the server
  // goes; then it ends by itself.
  EXPECT_TRUE(EndsOnceTheServerGoes(silent));
}

TEST_F(PrintingTest, QuittingDuringTheHandOverReturnsAtOnce) {
  // The window is closed while the print system has the job: the press
  // returns without a message, and the hand-over shows as still pending, so
  // that the program ends without waiting for it.
  SilentServer silent(socketPath());
  ASSERT_TRUE(silent.listening());
  std::optional<std::string> message;
  bool pendingAfter = false;
  QTimer::singleShot(0, [&] {
    QTimer::singleShot(200, [] { QCoreApplication::quit(); });
    message = MessageOf(&window_);
    pendingAfter = brv::PrintHandOverPending();
  });
  QCoreApplication::exec();
  ASSERT_TRUE(message.has_value());
  EXPECT_EQ(*message, "(printed)") << "no message";
  EXPECT_TRUE(pendingAfter);
  EXPECT_FALSE(silent.gaveUp()) << "the press waited for the server to go";
  EXPECT_TRUE(EndsOnceTheServerGoes(silent));
}

// A server that takes the connection but never answers keeps the first print
// in its hand-over for as long as the test wants: a press meanwhile is
// refused, and the event loop keeps running, or the timer could not fire.
TEST_F(PrintingTest, APressDuringTheHandOverIsRefusedAndTheFirstGoesOn) {
  SilentServer silent(socketPath());
  ASSERT_TRUE(silent.listening());
  std::string second;
  bool timerRan = false;
  QTimer::singleShot(0, [&] {
    timerRan = true;
    second = MessageOf(&window_);
    silent.stop();  // lets the first print end: the server is gone
  });
  const std::string first = MessageOf(&window_);
  EXPECT_TRUE(timerRan);
  EXPECT_EQ(second, "Printing in progress");
  EXPECT_EQ(first, "There is no default printer currently selected");
  // Once it has ended, printing is possible again.
  EXPECT_EQ(MessageOf(&window_), "There is no default printer currently selected");
}

}  // namespace
