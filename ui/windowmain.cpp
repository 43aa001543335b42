// The program block: one intro window, the event loop, exit code 0.
#include "windowmain.h"

#ifndef _WIN32
#include <malloc.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include <QAccessible>
#include <QApplication>
#include <QIcon>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "accessibility.h"
#include "brvhlp.h"
#ifdef _WIN32
#include "comeforward_win.h"
#else
#include "comeforward.h"
#endif
#include "desktop.h"
#include "errorreport.h"
#include "fonts.h"
#include "ownimage.h"
#include "printing.h"
#ifdef _WIN32
#include "singleinstance_win.h"
#else
#include "singleinstance.h"
#endif
#include "translation.h"
#include "warmup.h"

namespace {

// What Qt says while it connects to the display, held back: when no display
// answers, Qt ends the program through a fatal message, and the user gets one
// line of ours in place of Qt's page of advice.
struct HeldMessage {
  QtMsgType type;
  std::string category;
  QString text;
};
std::vector<HeldMessage>* heldMessages = nullptr;
QtMessageHandler qtHandler = nullptr;

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// The display the platform Qt was asked for would have used.
std::string UnreachableDisplay() {
  const std::string platform = Env("QT_QPA_PLATFORM");
  const std::string x = "the X display \"" + Env("DISPLAY") + "\"";
  const std::string wayland = "the Wayland display \"" + Env("WAYLAND_DISPLAY") + "\"";
  if (platform == "xcb;wayland") return x + " or " + wayland;
  if (platform == "xcb") return x;
  if (platform == "wayland") return wayland;
  if (!platform.empty()) return "the window system \"" + platform + "\" (QT_QPA_PLATFORM)";
  return Env("DISPLAY").empty() ? wayland : x;
}

#ifndef _WIN32  // on Windows the display is the system's own
// Qt waits for ever on a display that takes the connection and never
// answers (a stopped X server). What is bounded is silence, not the whole
// connection: a slow display (ssh -X, a throttled proxy) keeps waking the
// thread that waits for it, and is waited for as long as it does.
constexpr std::chrono::seconds kDisplayAnswerBound{20};

// What a thread has done so far, as the system counts it: its context
// switches and processor time. It stays the same only while the thread
// sleeps without being woken.
std::string ActivityOf(pid_t thread) {
  const std::string task = "/proc/self/task/" + std::to_string(thread);
  std::string out;
  for (const char* file : {"/stat", "/status"}) {
    std::FILE* f = std::fopen((task + file).c_str(), "re");
    if (!f) continue;
    char line[512];
    while (std::fgets(line, sizeof line, f)) {
      const std::string_view text(line);
      // In stat, after the name and the state: the thread's page faults and
      // its user and system time.
      if (std::strcmp(file, "/stat") == 0) {
        const std::size_t name = text.rfind(')');
        if (name == std::string_view::npos) continue;
        std::size_t at = name + 2;
        for (int field = 0; field < 13 && at != std::string_view::npos; ++field) {
          const std::size_t next = text.find(' ', at + 1);
          if (field >= 7) out.append(text.substr(at, next - at));
          at = next;
        }
      } else if (text.find("ctxt_switches") != std::string_view::npos) {
        out.append(text);
      }
    }
    std::fclose(f);
  }
  return out;
}

// Ends the program with one line when the thread that connects to the
// display has slept unwoken for the bound.
class ConnectWatch {
 public:
  ConnectWatch()
      : line_("brvintro: cannot reach " + UnreachableDisplay() + ": no answer\n"),
        waiting_(static_cast<pid_t>(::syscall(SYS_gettid))) {
    thread_ = std::thread([this] {
      std::unique_lock<std::mutex> lock(mutex_);
      std::string seen = ActivityOf(waiting_);
      auto quietSince = std::chrono::steady_clock::now();
      while (!answered_.wait_for(lock, std::chrono::seconds(1), [this] { return done_; })) {
        // A thread the system tells nothing of counts as silent all along.
        if (std::string now = ActivityOf(waiting_); now != seen || now.empty()) {
          if (!now.empty()) quietSince = std::chrono::steady_clock::now();
          seen = std::move(now);
        }
        if (std::chrono::steady_clock::now() - quietSince < kDisplayAnswerBound) continue;
        std::fputs(line_.c_str(), stderr);
        std::fflush(nullptr);
        std::_Exit(1);
      }
    });
  }
  ~ConnectWatch() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    answered_.notify_one();
    thread_.join();
  }
  ConnectWatch(const ConnectWatch&) = delete;
  ConnectWatch& operator=(const ConnectWatch&) = delete;

 private:
  const std::string line_;
  const pid_t waiting_;
  std::mutex mutex_;
  std::condition_variable answered_;
  bool done_ = false;
  std::thread thread_;
};
#endif

void HoldWhileConnecting(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type == QtFatalMsg) {
    std::fprintf(stderr, "brvintro: cannot reach %s\n", UnreachableDisplay().c_str());
    std::fflush(nullptr);
    std::_Exit(1);
  }
  heldMessages->push_back({type, context.category ? context.category : "", text});
}

}  // namespace

int BrvWindowMain(int argc, char** argv, const brv::InstanceMarker* marker) {
  // The words after the program's name, exactly as the system passed them
  // (a start with an empty argument vector has none, not even a name).
  std::vector<std::string> args;
  if (argc > 1) args.assign(argv + 1, argv + argc);

  // Every word is a start page or a page file, so Qt sees none of them: it
  // would act on -platform, -display, -stylesheet or -reverse. Its environment
  // variables still apply.
  char ownName[] = "brvintro";
  int qtArgc = 1;
  char* qtArgv[] = {argc > 0 && argv[0] ? argv[0] : ownName, nullptr};
  // One malloc arena for all threads, set before the first thread starts. In
  // arenas of their own, what the warm-up thread's font work and Qt's
  // display and bus threads free is kept apart from the rest: 0.25 MB more
  // memory at the first frame. The time it costs: QApplication takes 17.5 ms
  // instead of 15.7 ms beside the warm-up's fontconfig work (medians of 31
  // alternated starts); the first frame's ratio to the plain label moved
  // between 1.04 and 1.13 from run to run on the same binary, so the
  // difference there is within the noise.
#ifndef _WIN32
  mallopt(M_ARENA_MAX, 1);
#endif
  brv::ChoosePlatformForThisProcess();
  std::vector<HeldMessage> held;
  heldMessages = &held;
  qtHandler = qInstallMessageHandler(HoldWhileConnecting);
  // Made while the warm-up reads fontconfig's configuration.
  std::optional<QApplication> app;
  brv::StartWarmUp warmUp;
#ifndef _WIN32
  std::optional<ConnectWatch> watch(std::in_place);
#endif
  app.emplace(qtArgc, qtArgv);
#ifndef _WIN32
  watch.reset();
#endif
  qInstallMessageHandler(qtHandler);
  // Connected after all (natively on Wayland, say): what Qt said stands.
  for (const HeldMessage& m : held) {
    if (qtHandler)
      qtHandler(m.type, QMessageLogContext(nullptr, 0, nullptr, m.category.c_str()), m.text);
    else
      std::fprintf(stderr, "%s\n", m.text.toLocal8Bit().constData());
  }
  heldMessages = nullptr;
  QApplication::setApplicationName(QStringLiteral("brvintro"));
  // The desktop entry brvintro.desktop names the program in task bars: on
  // Wayland through this application id, on X11 through WM_CLASS.
  QGuiApplication::setDesktopFileName(QStringLiteral("brvintro"));
  brv::InstallTranslation();
  brv::InstallFontSubstitutes();
  // The accessibility bridge is made on the first question to it, and its
  // connection to the session bus waits: asked now, that wait passes while
  // the warm-up works.
  brv::InstallAccessibility();
  QAccessible::isActive();
  QIcon icon;
  icon.addPixmap(brv::OwnKeyedPixmap(QStringLiteral(":/brv/mainicon16.bmp")));
  icon.addPixmap(brv::OwnKeyedPixmap(QStringLiteral(":/brv/mainicon32.bmp")));
  QApplication::setWindowIcon(icon);

  // The window's first font: from here on Qt reads fonts through fontconfig.
  warmUp.wait();
  brv::TfrmHelp frmHelp(std::move(args));
  brv::AskForFrame(&frmHelp);
  brv::ComeForwardServer server;
  if (marker && marker->held()) server.listen(*marker, QString::fromLatin1(brv::kApplicationTitle));
  QObject::connect(&server, &brv::ComeForwardServer::comeForward, &frmHelp,
                   [&frmHelp](const QString& startupId, const QString& activationToken) {
                     brv::BringForward(&frmHelp, {startupId.toStdString(), activationToken.toStdString()});
                   });
  frmHelp.show();
  brv::MakeShownFonts(&frmHelp);
  brv::MapAgainIfDropped(&frmHelp);
  if (const char* notice = brv::KeepAboveNotice()) std::fputs(notice, stderr);
  QApplication::exec();
  // The window is gone; the user's last tick may still wait for a host's lock.
  frmHelp.form().FinishSaving();
  // A print stuck with a print server that never answers is abandoned, not
  // waited for: closing the window ends the program at once.
  if (brv::PrintHandOverPending()) {
    std::fflush(nullptr);
    std::_Exit(0);
  }
  return 0;
}
