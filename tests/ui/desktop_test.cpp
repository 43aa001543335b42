#include "desktop.h"

#include <gtest/gtest.h>

namespace brv {
namespace {

struct PlatformCase {
  const char* qtQpaPlatform;
  const char* display;
  const char* waylandDisplay;
  const char* chosen;
};

TEST(ChoosePlatformTest, UserChoiceFirstThenXWithWaylandAsFallback) {
  const PlatformCase cases[] = {
      // A Wayland session with Xwayland: X11 first, Wayland if the X server does not answer.
      {nullptr, ":0", "wayland-0", "xcb;wayland"},
      {"", ":0", "wayland-0", "xcb;wayland"},
      // The user's own choice, whatever it is, is left alone.
      {"wayland", ":0", "wayland-0", ""},
      {"xcb", nullptr, "wayland-0", ""},
      {"offscreen", ":0", nullptr, ""},
      // No X display named: Qt's own choice (Wayland in a Wayland-only session).
      {nullptr, nullptr, "wayland-0", ""},
      {nullptr, "", "wayland-0", ""},
      {nullptr, nullptr, nullptr, ""},
      // Plain X11.
      {nullptr, ":1", nullptr, "xcb"},
      {nullptr, ":1", "", "xcb"},
  };
  for (const PlatformCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "QT_QPA_PLATFORM=" << (c.qtQpaPlatform ? c.qtQpaPlatform : "(unset)")
                                    << " DISPLAY=" << (c.display ? c.display : "(unset)")
                                    << " WAYLAND_DISPLAY="
                                    << (c.waylandDisplay ? c.waylandDisplay : "(unset)"));
    EXPECT_EQ(ChoosePlatform(c.qtQpaPlatform, c.display, c.waylandDisplay), c.chosen);
  }
}

TEST(StartupIdTimeTest, TheTimeEndsTheId) {
  const std::pair<const char*, uint32_t> cases[] = {
      {"gnome-shell/brvintro/1234-0-host_TIME1807274", 1807274},
      {"kde-launch-1_TIME0", 0},
      {"a_TIME1_TIME42", 42},
      {"host_TIME4294967295", 4294967295u},
      // No time, or not only digits after it: none.
      {"host-1234", 0},
      {"host_TIME", 0},
      {"host_TIME12x", 0},
      {"host_TIME-5", 0},
      {"host_TIME+5", 0},
      {"host_TIME 5", 0},
      {"host_TIME4294967296", 0},
      {"", 0},
  };
  for (const auto& [id, time] : cases) {
    SCOPED_TRACE(id);
    EXPECT_EQ(StartupIdTime(id), time);
  }
}

}  // namespace
}  // namespace brv
