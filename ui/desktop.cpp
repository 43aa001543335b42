#include "desktop.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <chrono>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>

namespace brv {

namespace {

// How long to wait for the window manager to tell the frame it will draw: a
// manager that says it answers but does not only delays the first show.
constexpr auto kFrameAnswerBound = std::chrono::milliseconds(300);
constexpr auto kFramePollStep = std::chrono::milliseconds(2);
// A manager that frames the window only once it is mapped: how long the
// window may stay transparent waiting for that frame.
constexpr auto kFrameAfterMapBound = std::chrono::milliseconds(1000);

bool Named(const char* value) { return value != nullptr && value[0] != '\0'; }

xcb_connection_t* X11Connection() {
  const auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->connection() : nullptr;
}

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
  xcb_intern_atom_reply_t* reply =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
  const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(reply);
  return atom;
}

// A 32-bit property as a list, empty when it is missing or of another type.
std::vector<uint32_t> Cardinals(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property,
                                xcb_atom_t type, uint32_t maxItems) {
  std::vector<uint32_t> values;
  xcb_get_property_reply_t* reply =
      xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, maxItems), nullptr);
  if (reply && reply->format == 32 && reply->type == type) {
    const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply));
    values.assign(data, data + xcb_get_property_value_length(reply) / 4);
  }
  std::free(reply);
  return values;
}

xcb_window_t RootOf(xcb_connection_t* c) {
  const xcb_setup_t* setup = xcb_get_setup(c);
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
  return it.rem > 0 ? it.data->root : xcb_window_t{XCB_WINDOW_NONE};
}

// The window manager's own atoms, when one runs and says which it supports.
bool WindowManagerSupports(xcb_connection_t* c, xcb_window_t root, const char* name) {
  if (Cardinals(c, root, Atom(c, "_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW, 1).empty()) return false;
  const xcb_atom_t wanted = Atom(c, name);
  for (const uint32_t atom : Cardinals(c, root, Atom(c, "_NET_SUPPORTED"), XCB_ATOM_ATOM, 4096))
    if (atom == wanted) return true;
  return false;
}

void SendToRoot(xcb_connection_t* c, xcb_window_t root, xcb_window_t window, xcb_atom_t type,
                const uint32_t (&data)[5]) {
  xcb_client_message_event_t event{};
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = window;
  event.type = type;
  std::memcpy(event.data.data32, data, sizeof data);
  xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                 reinterpret_cast<const char*>(&event));
}

QPoint CentredPosition(const QWidget* window, const QMargins& frame) {
  const QScreen* screen = window->screen();
  if (screen == nullptr) return window->pos();
  const QRect area = screen->geometry();
  const QSize outer = window->size().grownBy(frame);
  return {area.x() + std::max(0, (area.width() - outer.width()) / 2) + frame.left(),
          area.y() + std::max(0, (area.height() - outer.height()) / 2) + frame.top()};
}

// left, right, top, bottom as the window manager set them on the window.
std::optional<QMargins> FrameExtents(xcb_connection_t* c, xcb_window_t window) {
  const std::vector<uint32_t> v = Cardinals(c, window, Atom(c, "_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL, 4);
  if (v.size() != 4) return std::nullopt;
  return QMargins(static_cast<int>(v[0]), static_cast<int>(v[2]), static_cast<int>(v[1]), static_cast<int>(v[3]));
}

// The frame the window manager will draw around the unmapped window: none
// without a manager; nullopt when the manager tells it only after mapping.
std::optional<QMargins> ExpectedFrame(xcb_connection_t* c, xcb_window_t window) {
  const xcb_window_t root = RootOf(c);
  if (Cardinals(c, root, Atom(c, "_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW, 1).empty()) return QMargins();
  if (!WindowManagerSupports(c, root, "_NET_REQUEST_FRAME_EXTENTS")) return std::nullopt;
  SendToRoot(c, root, window, Atom(c, "_NET_REQUEST_FRAME_EXTENTS"), {0, 0, 0, 0, 0});
  xcb_flush(c);
  const auto deadline = std::chrono::steady_clock::now() + kFrameAnswerBound;
  for (;;) {
    if (const std::optional<QMargins> frame = FrameExtents(c, window)) return frame;
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(kFramePollStep);
  }
}

// Waits, without blocking the window, for the frame of the mapped window and
// then places it by that frame and makes it visible.
void PlaceOnceFramed(QWidget* window, xcb_connection_t* c, xcb_window_t id) {
  auto* timer = new QTimer(window);
  const auto deadline = std::chrono::steady_clock::now() + kFrameAfterMapBound;
  QObject::connect(timer, &QTimer::timeout, window, [=] {
    const std::optional<QMargins> frame = FrameExtents(c, id);
    const bool late = std::chrono::steady_clock::now() >= deadline;
    if (!frame && !late) return;
    if (frame) window->move(CentredPosition(window, *frame) - QPoint(frame->left(), frame->top()));
    window->setWindowOpacity(1.0);
    timer->deleteLater();
  });
  timer->start(kFramePollStep.count());
}

}  // namespace

void CentreByFrame(QWidget* window) {
  xcb_connection_t* c = X11Connection();
  if (c == nullptr) {
    window->move(CentredPosition(window, QMargins()));
    return;
  }
  const auto id = static_cast<xcb_window_t>(window->winId());
  const std::optional<QMargins> frame = ExpectedFrame(c, id);
  window->move(CentredPosition(window, frame.value_or(QMargins())));
  if (frame) return;
  window->setWindowOpacity(0.0);
  PlaceOnceFramed(window, c, id);
}

std::string ChoosePlatform(const char* qtQpaPlatform, const char* display, const char* waylandDisplay) {
  if (Named(qtQpaPlatform) || !Named(display)) return {};
  return Named(waylandDisplay) ? "xcb;wayland" : "xcb";
}

void ChoosePlatformForThisProcess() {
  const std::string platform =
      ChoosePlatform(std::getenv("QT_QPA_PLATFORM"), std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"));
  if (!platform.empty()) ::setenv("QT_QPA_PLATFORM", platform.c_str(), 1);
}

bool KeepAboveOffered() {
  if (QGuiApplication::platformName() == QLatin1String("wayland")) return false;
  xcb_connection_t* c = X11Connection();
  if (c == nullptr) return true;
  const xcb_window_t root = RootOf(c);
  // Without a window manager nothing covers the window anyway.
  if (Cardinals(c, root, Atom(c, "_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW, 1).empty()) return true;
  return WindowManagerSupports(c, root, "_NET_WM_STATE_ABOVE");
}

void BringForward(QWidget* window, const ActivationHint& hint) {
  if (!window) return;
  (void)hint;
  window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
  window->show();
  window->raise();
  window->activateWindow();
}

}  // namespace brv
