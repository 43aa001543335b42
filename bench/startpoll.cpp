// Times a program's start from outside, the way a user sees it.
//
//   startpoll [--timeout=SEC] -- PROGRAM ARGS...
//       time from exec until a window of the program (by _NET_WM_PID in the
//       window manager's client list) is viewable, and its peak resident
//       memory (VmHWM) at that moment; then the time until its first frame
//       is on the screen, and the peak memory then; then kills the program.
//   startpoll --exit [--timeout=SEC] -- PROGRAM ARGS...
//       time from exec until the program has exited, its exit status and its
//       peak resident memory.
//
// With BRVBENCH_SMAPS=FILE set, the program's /proc/PID/smaps at its first
// frame is copied to FILE, to see what that memory is made of.
//
// Prints one line of key=value pairs; exits non-zero when the program did not
// get there. The X connection is made before the clock starts, and the server
// is polled about every millisecond.

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

double Now() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

void SleepMs(long ms) {
  timespec ts{0, ms * 1000000L};
  nanosleep(&ts, nullptr);
}

void SleepUs(long us) {
  timespec ts{0, us * 1000L};
  nanosleep(&ts, nullptr);
}

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
  auto* r = xcb_intern_atom_reply(
      c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
  const xcb_atom_t atom = r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(r);
  return atom;
}

// The CARDINAL/WINDOW values of a property, empty when it is not set.
std::vector<std::uint32_t> Values(xcb_connection_t* c, xcb_window_t w, xcb_atom_t prop, xcb_atom_t type) {
  std::vector<std::uint32_t> out;
  auto* r = xcb_get_property_reply(c, xcb_get_property(c, 0, w, prop, type, 0, 4096), nullptr);
  if (r && r->format == 32) {
    const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(r));
    out.assign(v, v + xcb_get_property_value_length(r) / 4);
  }
  std::free(r);
  return out;
}

long VmHwmKb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return -1;
}

// What the memory at the first frame is made of, mapping by mapping.
void CopySmaps(pid_t pid, const char* file) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps");
  std::ofstream out(file);
  out << in.rdbuf();
}

// The colour the root window is cleared to before the start: a window that
// is viewable but not painted yet still shows it.
constexpr std::uint32_t kUnpainted = 0xFF00FF;

void MarkUnpainted(xcb_connection_t* c, const xcb_screen_t* screen) {
  const std::uint32_t pixel = kUnpainted;
  xcb_change_window_attributes(c, screen->root, XCB_CW_BACK_PIXEL, &pixel);
  xcb_clear_area(c, 0, screen->root, 0, 0, 0, 0);
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));  // done before the clock starts
}

// Whether the window's middle row has been painted: at most 1% of it still
// shows the root's colour.
bool Painted(xcb_connection_t* c, xcb_window_t w) {
  auto* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr);
  if (g == nullptr) return false;
  const std::uint16_t width = g->width;
  const auto row = static_cast<std::int16_t>(g->height / 2);
  std::free(g);
  auto* image =
      xcb_get_image_reply(c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, w, 0, row, width, 1, ~0u), nullptr);
  if (image == nullptr) return false;
  bool painted = false;
  const int bytes = xcb_get_image_data_length(image);
  if (image->depth >= 24 && bytes >= width * 4) {
    const std::uint8_t* data = xcb_get_image_data(image);
    int unpainted = 0;
    for (int x = 0; x < width; ++x) {
      std::uint32_t pixel = 0;
      std::memcpy(&pixel, data + 4 * x, 4);
      if ((pixel & 0xFFFFFF) == kUnpainted) ++unpainted;
    }
    painted = unpainted * 100 <= width;
  }
  std::free(image);
  return painted;
}

// The child finds the clock's start in BRVBENCH_T0_MS (CLOCK_MONOTONIC), so
// that a build instrumented for a look inside can print where its time goes.
pid_t Spawn(char** argv) {
  char t0[32];
  std::snprintf(t0, sizeof t0, "%.3f", Now());
  setenv("BRVBENCH_T0_MS", t0, 1);
  const pid_t pid = fork();
  if (pid == 0) {
    execvp(argv[0], argv);
    std::perror(argv[0]);
    _exit(127);
  }
  return pid;
}

int TimeExit(char** argv, double timeoutMs) {
  const pid_t pid = Spawn(argv);
  const double t0 = std::atof(std::getenv("BRVBENCH_T0_MS"));
  int status = 0;
  rusage usage{};
  for (;;) {
    const pid_t r = wait4(pid, &status, WNOHANG, &usage);
    if (r == pid) break;
    if (Now() - t0 > timeoutMs) {
      kill(pid, SIGKILL);
      wait4(pid, &status, 0, &usage);
      std::printf("error=timeout\n");
      return 1;
    }
    SleepMs(1);
  }
  const double t1 = Now();
  std::printf("exit_ms=%.3f status=%d maxrss_kb=%ld\n", t1 - t0,
              WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), usage.ru_maxrss);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}

int TimeWindow(char** argv, double timeoutMs) {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c)) {
    std::fprintf(stderr, "startpoll: cannot connect to the X server\n");
    return 2;
  }
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const xcb_window_t root = screen->root;
  MarkUnpainted(c, screen);
  const xcb_atom_t clientList = Atom(c, "_NET_CLIENT_LIST");
  const xcb_atom_t wmPid = Atom(c, "_NET_WM_PID");

  const pid_t pid = Spawn(argv);
  const double t0 = std::atof(std::getenv("BRVBENCH_T0_MS"));
  std::set<xcb_window_t> foreign;  // clients of other processes, asked once
  std::set<xcb_window_t> ours;
  for (;;) {
    for (const std::uint32_t w : Values(c, root, clientList, XCB_ATOM_WINDOW)) {
      if (foreign.count(w) || ours.count(w)) continue;
      const auto p = Values(c, w, wmPid, XCB_ATOM_CARDINAL);
      if (p.empty()) continue;  // not set yet: ask again next time
      (p[0] == static_cast<std::uint32_t>(pid) ? ours : foreign).insert(w);
    }
    for (const xcb_window_t w : ours) {
      auto* a = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr);
      const bool viewable = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
      std::free(a);
      if (viewable) {
        const double t1 = Now();
        const long hwm = VmHwmKb(pid);
        double t2 = -1;
        long paintedHwm = -1;
        while (Now() - t0 <= timeoutMs && !xcb_connection_has_error(c)) {
          if (Painted(c, w)) {
            t2 = Now();
            paintedHwm = VmHwmKb(pid);
            if (const char* file = std::getenv("BRVBENCH_SMAPS")) CopySmaps(pid, file);
            break;
          }
          SleepUs(250);
        }
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        xcb_disconnect(c);
        if (t2 < 0) {
          std::printf("error=not-painted\n");
          return 1;
        }
        std::printf("window_ms=%.3f painted_ms=%.3f hwm_kb=%ld painted_hwm_kb=%ld\n", t1 - t0, t2 - t0, hwm,
                    paintedHwm);
        return 0;
      }
    }
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      std::printf("error=exited status=%d\n",
                  WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
      xcb_disconnect(c);
      return 1;
    }
    if (Now() - t0 > timeoutMs || xcb_connection_has_error(c)) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      std::printf("error=timeout\n");
      xcb_disconnect(c);
      return 1;
    }
    SleepMs(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  bool untilExit = false;
  double timeoutMs = 10000;
  int i = 1;
  for (; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--") {
      ++i;
      break;
    }
    if (arg == "--exit") {
      untilExit = true;
    } else if (arg.rfind("--timeout=", 0) == 0) {
      timeoutMs = std::atof(arg.c_str() + 10) * 1000;
    } else {
      break;
    }
  }
  if (i >= argc) {
    std::fprintf(stderr, "usage: startpoll [--exit] [--timeout=SEC] -- PROGRAM ARGS...\n");
    return 2;
  }
  return untilExit ? TimeExit(argv + i, timeoutMs) : TimeWindow(argv + i, timeoutMs);
}
