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
                                    << " WAYLAND_DISPLAY=" << (c.waylandDisplay ? c.waylandDisplay : "(unset)"));
    EXPECT_EQ(ChoosePlatform(c.qtQpaPlatform, c.display, c.waylandDisplay), c.chosen);
  }
}

}  // namespace
}  // namespace brv
