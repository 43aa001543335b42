// What the window tests ask the system under Wine, as a Windows program
// asks it:
//   wintool setting    prints DontShowIntro as a host reads it from
//                      Brivant.ini ("<none>" when it is not there)
//   wintool apps       prints how many "TApplication" windows titled
//                      "Brivant Intro" there are
//   wintool minimise   minimises the visible windows of the process that
//                      owns that window; prints how many
//   wintool iconic     prints 1 when a visible window of that process is
//                      minimised, else 0
//   wintool foreground prints 1 when the foreground window is that
//                      process's, else 0
//   wintool frame      prints the screen's width and height and the outer
//                      rectangle (left top right bottom) of that process's
//                      tallest shown window, as the system has them
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr const char* kClass = "TApplication";
constexpr const char* kTitle = "Brivant Intro";

struct Search {
  DWORD process = 0;
  std::vector<HWND> found;
};

BOOL CALLBACK CollectApplications(HWND window, LPARAM data) {
  char kind[64] = {};
  char title[64] = {};
  ::GetClassNameA(window, kind, sizeof kind);
  ::GetWindowTextA(window, title, sizeof title);
  if (std::strcmp(kind, kClass) == 0 && std::strcmp(title, kTitle) == 0)
    reinterpret_cast<Search*>(data)->found.push_back(window);
  return TRUE;
}

BOOL CALLBACK CollectShownOfProcess(HWND window, LPARAM data) {
  auto* search = reinterpret_cast<Search*>(data);
  DWORD process = 0;
  ::GetWindowThreadProcessId(window, &process);
  if (process == search->process && ::IsWindowVisible(window)) search->found.push_back(window);
  return TRUE;
}

std::vector<HWND> Applications() {
  Search search;
  ::EnumWindows(CollectApplications, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

std::vector<HWND> ShownWindowsOfIntro() {
  const std::vector<HWND> apps = Applications();
  Search search;
  if (apps.empty()) return {};
  ::GetWindowThreadProcessId(apps.front(), &search.process);
  ::EnumWindows(CollectShownOfProcess, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

}  // namespace

int main(int argc, char** argv) {
  const char* verb = argc == 2 ? argv[1] : "";
  if (std::strcmp(verb, "setting") == 0) {
    char value[256] = {};
    ::GetPrivateProfileStringA("Brivant", "DontShowIntro", "<none>", value, sizeof value, "Brivant.ini");
    std::printf("%s\n", value);
  } else if (std::strcmp(verb, "apps") == 0) {
    std::printf("%u\n", static_cast<unsigned>(Applications().size()));
  } else if (std::strcmp(verb, "minimise") == 0) {
    const std::vector<HWND> shown = ShownWindowsOfIntro();
    for (HWND window : shown) ::ShowWindow(window, SW_MINIMIZE);
    std::printf("%u\n", static_cast<unsigned>(shown.size()));
  } else if (std::strcmp(verb, "iconic") == 0) {
    bool iconic = false;
    for (HWND window : ShownWindowsOfIntro()) iconic = iconic || ::IsIconic(window);
    std::printf("%d\n", iconic ? 1 : 0);
  } else if (std::strcmp(verb, "foreground") == 0) {
    const HWND front = ::GetForegroundWindow();
    bool ours = false;
    for (HWND window : ShownWindowsOfIntro()) ours = ours || window == front;
    std::printf("%d\n", ours ? 1 : 0);
  } else if (std::strcmp(verb, "frame") == 0) {
    RECT tallest{};
    for (HWND window : ShownWindowsOfIntro()) {
      RECT r{};
      if (::GetWindowRect(window, &r) && r.bottom - r.top > tallest.bottom - tallest.top) tallest = r;
    }
    std::printf("%d %d %ld %ld %ld %ld\n", ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN),
                tallest.left, tallest.top, tallest.right, tallest.bottom);
  } else {
    std::fputs("usage: wintool setting|apps|minimise|iconic|foreground|frame\n", stderr);
    return 2;
  }
  return 0;
}
