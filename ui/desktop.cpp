#include "desktop.h"

#include <qpa/qplatformnativeinterface.h>
#include <qpa/qplatformscreen.h>
#include <qpa/qplatformwindow.h>
#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "modules.h"
#include "waylandactivation.h"

namespace brv {

namespace {

// QT_LOGGING_RULES="brvintro.desktop.debug=true" tells what the desktop did;
// without it, nothing.
Q_LOGGING_CATEGORY(lcDesktop, "brvintro.desktop", QtInfoMsg)

// How long a window manager that answers _NET_REQUEST_FRAME_EXTENTS takes,
// counted from the request: openbox and xfwm4 answer within a millisecond
// or two (a round trip through the manager). A manager that offers the
// request and never answers (fluxbox 1.3.5) delays the first show by no more than
// this; a later answer is still taken once the window maps.
constexpr auto kFrameAnswerBound = std::chrono::milliseconds(10);
// Between two looks at the frame before the window is shown: each look is a
// round trip that lets the manager go on.
constexpr auto kFrameAskStep = std::chrono::microseconds(200);
// Between two looks once the window is mapped: the event loop runs meanwhile.
constexpr auto kFramePollStep = std::chrono::milliseconds(2);
// A manager that frames the window only once it is mapped (kwin, fluxbox
// 1.3.5): how long the window may stay transparent waiting for that frame;
// one that draws another frame than it answered (fluxbox 1.3.7): how long
// after the placement that frame still places the window.
constexpr auto kFrameAfterMapBound = std::chrono::milliseconds(1000);

bool Named(const char* value) { return value != nullptr && value[0] != '\0'; }

xcb_connection_t* X11Connection() {
  const auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->connection() : nullptr;
}

// Atoms by name, each asked of the server once per connection: every one is
// a round trip, and the start asks for the same few several times.
std::map<std::string, xcb_atom_t, std::less<>>& AtomCache(xcb_connection_t* c) {
  static xcb_connection_t* cachedFor = nullptr;
  static std::map<std::string, xcb_atom_t, std::less<>> cache;
  if (cachedFor != c) {
    cache.clear();
    cachedFor = c;
  }
  return cache;
}

// Asks for all of `names` not known yet at once: one round trip for them all.
void InternAtoms(xcb_connection_t* c, std::initializer_list<const char*> names) {
  auto& cache = AtomCache(c);
  std::vector<std::pair<const char*, xcb_intern_atom_cookie_t>> asked;
  for (const char* name : names) {
    if (cache.find(std::string_view(name)) == cache.end())
      asked.emplace_back(name, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name));
  }
  for (const auto& [name, cookie] : asked) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, cookie, nullptr);
    if (reply) cache.emplace(name, reply->atom);
    std::free(reply);
  }
}

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
  auto& cache = AtomCache(c);
  if (const auto it = cache.find(std::string_view(name)); it != cache.end()) return it->second;
  InternAtoms(c, {name});
  const auto it = cache.find(std::string_view(name));
  return it != cache.end() ? it->second : xcb_atom_t{XCB_ATOM_NONE};
}

// The values of a 32-bit property asked for earlier, empty when it is
// missing or of another type.
std::vector<uint32_t> Cardinals(xcb_connection_t* c, xcb_get_property_cookie_t asked, xcb_atom_t type) {
  std::vector<uint32_t> values;
  xcb_get_property_reply_t* reply = xcb_get_property_reply(c, asked, nullptr);
  if (reply && reply->format == 32 && reply->type == type) {
    const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply));
    values.assign(data, data + xcb_get_property_value_length(reply) / 4);
  }
  std::free(reply);
  return values;
}

std::vector<uint32_t> Cardinals(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property,
                                xcb_atom_t type, uint32_t maxItems) {
  return Cardinals(c, xcb_get_property(c, 0, window, property, type, 0, maxItems), type);
}

xcb_window_t RootOf(xcb_connection_t* c) {
  const xcb_setup_t* setup = xcb_get_setup(c);
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
  return it.rem > 0 ? it.data->root : xcb_window_t{XCB_WINDOW_NONE};
}

// Whether a window manager runs, and the atoms it says it supports: both
// asked at once, one round trip.
struct WindowManager {
  bool running = false;
  std::vector<uint32_t> supported;
  bool supports(xcb_atom_t atom) const {
    return std::find(supported.begin(), supported.end(), atom) != supported.end();
  }
};

WindowManager AskWindowManager(xcb_connection_t* c, xcb_window_t root) {
  const xcb_get_property_cookie_t check =
      xcb_get_property(c, 0, root, Atom(c, "_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW, 0, 1);
  const xcb_get_property_cookie_t supported =
      xcb_get_property(c, 0, root, Atom(c, "_NET_SUPPORTED"), XCB_ATOM_ATOM, 0, 4096);
  WindowManager wm;
  wm.running = !Cardinals(c, check, XCB_ATOM_WINDOW).empty();
  std::vector<uint32_t> atoms = Cardinals(c, supported, XCB_ATOM_ATOM);
  if (wm.running) wm.supported = std::move(atoms);
  return wm;
}

// The window manager as the start found it, asked once per connection: the
// frame request, the centring and the keep-above notice all need it, and
// once the window is mapped every round trip waits behind the manager's own
// work on it. Measured in Xvfb with openbox (41 alternated starts): the
// keep-above notice took 3-4 ms, now 0.1 ms; the first frame is not sooner
// beyond the noise, since the manager maps the window meanwhile.
const WindowManager& StartWindowManager(xcb_connection_t* c) {
  static xcb_connection_t* askedFor = nullptr;
  static WindowManager wm;
  if (askedFor != c) {
    // Every atom the start needs, in the one round trip.
    InternAtoms(c, {"_NET_SUPPORTING_WM_CHECK", "_NET_SUPPORTED", "_NET_REQUEST_FRAME_EXTENTS",
                    "_NET_FRAME_EXTENTS", "_NET_WM_STATE_ABOVE"});
    wm = AskWindowManager(c, RootOf(c));
    askedFor = c;
  }
  return wm;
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

// Where the client area goes for the outer frame to be centred in `area`.
QPoint CentredIn(const QRect& area, const QSize& client, const QMargins& frame) {
  const QSize outer = client.grownBy(frame);
  return {area.x() + std::max(0, (area.width() - outer.width()) / 2) + frame.left(),
          area.y() + std::max(0, (area.height() - outer.height()) / 2) + frame.top()};
}

// Puts the client area at a device pixel once more just before the window
// is mapped: Qt places a window anew from its logical position as it shows
// it, and at 1.25, 1.5 or 2 a logical position cannot name every device
// pixel.
class NativePositionUntilMapped : public QObject {
 public:
  NativePositionUntilMapped(QWindow* window, const QPoint& client) : QObject(window), client_(client) {
    window->installEventFilter(this);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show) {
      Place(static_cast<QWindow*>(watched)->handle(), client_);
      deleteLater();
    }
    return false;
  }

  static void Place(QPlatformWindow* native, const QPoint& client) {
    if (native != nullptr && native->geometry().topLeft() != client)
      native->setGeometry(QRect(client, native->geometry().size()));
  }

 private:
  QPoint client_;
};

// Centres the window by its frame on the primary monitor, whichever
// monitor it was made on. The window manager tells the frame in the
// screen's device pixels, so the sum is made in device pixels: at a scale
// factor above 1 a logical size plus a device frame lands low and left.
void PlaceByFrame(QWidget* window, const QMargins& frame) {
  QWindow* handle = window->windowHandle();
  QPlatformWindow* native = handle != nullptr ? handle->handle() : nullptr;
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  if (native == nullptr) {
    window->move(CentredIn(screen->geometry(), window->size(), frame));
    return;
  }
  const QRect area = screen->handle()->geometry();
  const QPoint client = CentredIn(area, native->geometry().size(), frame);
  // First through Qt, which marks the position as the program's own, so the
  // window manager keeps it; then to the device pixel where Qt rounded.
  const qreal ratio = handle->devicePixelRatio();
  handle->setPosition(screen->geometry().topLeft() +
                      ((client - area.topLeft()).toPointF() / ratio).toPoint());
  NativePositionUntilMapped::Place(native, client);
  if (!handle->isVisible()) new NativePositionUntilMapped(handle, client);
}

// left, right, top, bottom as the window manager set them on the window.
std::optional<QMargins> FrameExtents(xcb_connection_t* c, xcb_window_t window) {
  const std::vector<uint32_t> v = Cardinals(c, window, Atom(c, "_NET_FRAME_EXTENTS"), XCB_ATOM_CARDINAL, 4);
  if (v.size() != 4) return std::nullopt;
  return QMargins(static_cast<int>(v[0]), static_cast<int>(v[2]), static_cast<int>(v[1]),
                  static_cast<int>(v[3]));
}

// The frame the window manager will draw around the unmapped window: none
// without a manager; nullopt when the manager does not tell it in time. The
// request went out at `askedAt` when the window was made, or goes now.
// `toldLater`: whether the manager sets the frame on windows at all, and so
// may still tell it once the window is mapped; i3 and sway never do.
struct ExpectedFrame {
  std::optional<QMargins> frame;
  bool toldLater = false;
};

ExpectedFrame AskExpectedFrame(xcb_connection_t* c, xcb_window_t window,
                               std::optional<std::chrono::steady_clock::time_point> askedAt) {
  const xcb_window_t root = RootOf(c);
  const xcb_atom_t request = Atom(c, "_NET_REQUEST_FRAME_EXTENTS");
  const WindowManager& wm = StartWindowManager(c);
  if (!wm.running) return {QMargins(), false};
  const bool toldLater = wm.supports(Atom(c, "_NET_FRAME_EXTENTS"));
  if (!wm.supports(request)) return {std::nullopt, toldLater};
  if (!askedAt) {
    SendToRoot(c, root, window, request, {0, 0, 0, 0, 0});
    xcb_flush(c);
    askedAt = std::chrono::steady_clock::now();
  }
  const auto deadline = *askedAt + kFrameAnswerBound;
  for (;;) {
    if (const std::optional<QMargins> frame = FrameExtents(c, window)) return {frame, toldLater};
    if (std::chrono::steady_clock::now() >= deadline) return {std::nullopt, toldLater};
    std::this_thread::sleep_for(kFrameAskStep);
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
    if (frame) PlaceByFrame(window, *frame);
    window->setWindowOpacity(1.0);
    timer->deleteLater();
  });
  timer->start(kFramePollStep.count());
}

// A manager may answer the frame request with a guess and draw another frame
// once it manages the window: fluxbox 1.3.7 answers with the resize handle
// of a resizable window, 3 rows the fixed-size window never gets, which put
// it a row above the centre. The first frame it sets on the window within the
// bound, if not the guess, places the window again; later changes leave the
// window where it is.
class PlaceByFrameToldLater : public QObject, public QAbstractNativeEventFilter {
 public:
  PlaceByFrameToldLater(QWidget* window, xcb_connection_t* c, xcb_window_t id, const QMargins& guess)
      : QObject(window),
        window_(window),
        c_(c),
        id_(id),
        atom_(Atom(c, "_NET_FRAME_EXTENTS")),
        guess_(guess) {
    QCoreApplication::instance()->installNativeEventFilter(this);
    QTimer::singleShot(kFrameAfterMapBound, this, &QObject::deleteLater);
  }

  bool nativeEventFilter(const QByteArray&, void* message, qintptr*) override {
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if (done_ || (event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
    const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
    if (notify->window != id_ || notify->atom != atom_) return false;
    const std::optional<QMargins> frame = FrameExtents(c_, id_);
    if (frame && *frame != guess_) {
      done_ = true;
      PlaceByFrame(window_, *frame);
      deleteLater();
    }
    return false;
  }

 private:
  QWidget* window_;
  xcb_connection_t* c_;
  xcb_window_t id_;
  xcb_atom_t atom_;
  QMargins guess_;
  bool done_ = false;
};

// How long a window manager may take to map the window before its request
// counts as dropped, and how many requests are made in all: new windows
// came up within 0.5 s of openbox naming itself (96 sessions under load).
constexpr auto kMapAnswerBound = std::chrono::milliseconds(1000);
constexpr int kMapRequests = 5;

// Whether the window is unmapped and no window manager has taken it on:
// every manager sets WM_STATE on the windows it manages, minimised ones too.
bool MapDropped(xcb_connection_t* c, xcb_window_t window) {
  const xcb_get_window_attributes_cookie_t asked = xcb_get_window_attributes(c, window);
  const xcb_get_property_cookie_t state =
      xcb_get_property(c, 0, window, Atom(c, "WM_STATE"), XCB_ATOM_ANY, 0, 1);
  xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(c, asked, nullptr);
  xcb_get_property_reply_t* property = xcb_get_property_reply(c, state, nullptr);
  const bool dropped = attributes != nullptr && attributes->map_state == XCB_MAP_STATE_UNMAPPED &&
                       property != nullptr && property->type == XCB_ATOM_NONE;
  std::free(attributes);
  std::free(property);
  return dropped;
}

// When AskForFrame asked, as a property of the window (steady clock, ns).
constexpr const char* kFrameAskedAt = "brvFrameAskedAt";

}  // namespace

uint32_t StartupIdTime(const std::string& startupId) {
  const std::size_t at = startupId.rfind("_TIME");
  if (at == std::string::npos || !std::isdigit(static_cast<unsigned char>(startupId[at + 5]))) return 0;
  char* end = nullptr;
  const unsigned long long time = std::strtoull(startupId.c_str() + at + 5, &end, 10);
  return (end != startupId.c_str() + at + 5 && *end == '\0' && time <= UINT32_MAX)
             ? static_cast<uint32_t>(time)
             : 0;
}

namespace {

// Sends one startup notification message ("remove: ID=..."), split into the
// 20-byte pieces the protocol asks for.
void SendStartupMessage(xcb_connection_t* c, xcb_window_t root, const std::string& text) {
  const xcb_atom_t begin = Atom(c, "_NET_STARTUP_INFO_BEGIN");
  const xcb_atom_t more = Atom(c, "_NET_STARTUP_INFO");
  // Receivers join the pieces by the window they name: one of ours, made for it.
  const xcb_window_t sender = xcb_generate_id(c);
  xcb_create_window(c, XCB_COPY_FROM_PARENT, sender, root, -100, -100, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                    XCB_COPY_FROM_PARENT, 0, nullptr);
  const std::string message = text + '\0';
  for (std::size_t at = 0; at < message.size(); at += 20) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 8;
    event.window = sender;
    event.type = at == 0 ? begin : more;
    std::memcpy(event.data.data8, message.data() + at, std::min<std::size_t>(20, message.size() - at));
    xcb_send_event(c, 0, root, XCB_EVENT_MASK_PROPERTY_CHANGE, reinterpret_cast<const char*>(&event));
  }
  xcb_destroy_window(c, sender);
  xcb_flush(c);
}

// Asks the window manager to activate the window as of the second start's
// launch, which focus-stealing prevention accepts where it refuses an
// older time, and ends the launcher's startup notification.
void ActivateWithStartupId(QWidget* window, const std::string& startupId) {
  xcb_connection_t* c = X11Connection();
  if (c == nullptr || startupId.empty()) return;
  const xcb_window_t root = RootOf(c);
  const auto id = static_cast<xcb_window_t>(window->winId());
  if (const uint32_t time = StartupIdTime(startupId)) {
    // source 1: an application's request
    SendToRoot(c, root, id, Atom(c, "_NET_ACTIVE_WINDOW"), {1, time, 0, 0, 0});
  }
  std::string quoted;
  for (const char ch : startupId) {
    if (ch == '"' || ch == '\\') quoted += '\\';
    quoted += ch;
  }
  SendStartupMessage(c, root, "remove: ID=\"" + quoted + "\"");
}

// How long the desktop has to bring the window forward before its refusal
// is reported.
constexpr int kRefusalCheckMs = 1000;

// The Wayland module's entry point, loaded on the first hand-over, or
// nullptr with the reason in *why. The Wayland client library stays out of
// every X11 start: with it and libffi loaded, the peak at the first frame
// was 0.13 MB higher (Xvfb and openbox, 11 starts; no time measurable).
BrvWaylandActivateEntry WaylandModule(std::string* why) {
  static Module module(BRV_WAYLAND_MODULE_FILE);
  return reinterpret_cast<BrvWaylandActivateEntry>(module.symbol(BRV_WAYLAND_ACTIVATE_ENTRY, why));
}

// The compositor connection through Qt's public native interface where Qt
// has one (6.5 on); the window's surface has none, so the platform's.
void* WaylandDisplay(QPlatformNativeInterface* native) {
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
#if QT_CONFIG(wayland)
  Q_UNUSED(native);
  const auto* wayland = qApp ? qApp->nativeInterface<QNativeInterface::QWaylandApplication>() : nullptr;
  return wayland != nullptr ? static_cast<void*>(wayland->display()) : nullptr;
#else
  Q_UNUSED(native);
  return nullptr;
#endif
#else
  return native->nativeResourceForIntegration("wl_display");
#endif
}

// Hands the second start's activation token to the compositor for our
// window, through the Wayland module. False where it cannot be handed over.
bool ActivateWithToken(QWidget* window, const std::string& token) {
  QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
  if (native == nullptr || token.empty() || window->windowHandle() == nullptr) return false;
  void* display = WaylandDisplay(native);
  void* surface = native->nativeResourceForWindow("surface", window->windowHandle());
  if (display == nullptr || surface == nullptr) return false;
  std::string why;
  const BrvWaylandActivateEntry activate = WaylandModule(&why);
  if (activate == nullptr) {
    std::fprintf(stderr, "brvintro: cannot hand the activation token over: %s\n", why.c_str());
    return false;
  }
  return activate(display, surface, token.c_str());
}

}  // namespace

void MakeOnPrimaryScreen(QWidget* window) {
  QScreen* primary = QGuiApplication::primaryScreen();
  if (primary == nullptr || window->testAttribute(Qt::WA_WState_Created)) return;
  // Qt makes a window on the monitor that holds the centre of its geometry,
  // whatever screen it was given: the default corner 0,0 lies on another
  // monitor when the primary is not the top-left one.
  window->setScreen(primary);
  window->move(CentredIn(primary->geometry(), window->size(), QMargins()));
}

void CentreByFrame(QWidget* window) {
  xcb_connection_t* c = X11Connection();
  if (c == nullptr) {
    PlaceByFrame(window, QMargins());
    return;
  }
  const auto id = static_cast<xcb_window_t>(window->winId());
  const QVariant asked = window->property(kFrameAskedAt);
  std::optional<std::chrono::steady_clock::time_point> askedAt;
  if (asked.isValid())
    askedAt = std::chrono::steady_clock::time_point(std::chrono::nanoseconds(asked.toLongLong()));
  const ExpectedFrame expected = AskExpectedFrame(c, id, askedAt);
  PlaceByFrame(window, expected.frame.value_or(QMargins()));
  // A manager that never tells a frame shows the window as placed, at once.
  if (!expected.toldLater) return;
  if (expected.frame) {
    new PlaceByFrameToldLater(window, c, id, *expected.frame);
    return;
  }
  window->setWindowOpacity(0.0);
  PlaceOnceFramed(window, c, id);
}

void MapAgainIfDropped(QWidget* window) {
  xcb_connection_t* c = X11Connection();
  if (c == nullptr || !StartWindowManager(c).running) return;
  const auto id = static_cast<xcb_window_t>(window->winId());
  auto* timer = new QTimer(window);
  QObject::connect(timer, &QTimer::timeout, window, [=, requests = 1]() mutable {
    if (window->isVisible() && MapDropped(c, id) && requests < kMapRequests) {
      qCDebug(lcDesktop, "the window manager dropped the window's map request: asking again");
      xcb_map_window(c, id);
      xcb_flush(c);
      ++requests;
      return;
    }
    timer->deleteLater();
  });
  timer->start(static_cast<int>(kMapAnswerBound.count()));
}

void ResizeKeepingCorner(QWidget* window, const QSize& size) {
  QPlatformWindow* native = window->windowHandle() != nullptr ? window->windowHandle()->handle() : nullptr;
  const QPoint corner = native != nullptr ? native->geometry().topLeft() : QPoint();
  window->setFixedSize(size);
  if (native != nullptr) NativePositionUntilMapped::Place(native, corner);
}

void NameIcon(QWidget* window, const QString& name) {
  window->setWindowIconText(name);  // Qt sets _NET_WM_ICON_NAME only
  xcb_connection_t* c = X11Connection();
  if (c == nullptr) return;
  const QByteArray latin1 = name.toLatin1();
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window->winId()),
                      XCB_ATOM_WM_ICON_NAME, XCB_ATOM_STRING, 8, static_cast<uint32_t>(latin1.size()),
                      latin1.constData());
  xcb_flush(c);
}

void AskForFrame(QWidget* window) {
  xcb_connection_t* c = X11Connection();
  if (c == nullptr) return;
  const WindowManager& wm = StartWindowManager(c);
  const xcb_atom_t request = Atom(c, "_NET_REQUEST_FRAME_EXTENTS");
  if (!wm.supports(request)) return;
  SendToRoot(c, RootOf(c), static_cast<xcb_window_t>(window->winId()), request, {0, 0, 0, 0, 0});
  xcb_flush(c);
  window->setProperty(kFrameAskedAt,
                      QVariant::fromValue<qlonglong>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                                         std::chrono::steady_clock::now().time_since_epoch())
                                                         .count()));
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

const char* KeepAboveNotice() {
  if (QGuiApplication::platformName() == QLatin1String("wayland"))
    return "brvintro: this desktop does not let the window stay above other windows\n";
  xcb_connection_t* c = X11Connection();
  if (c == nullptr) return nullptr;
  const WindowManager& wm = StartWindowManager(c);
  // Without a window manager nothing covers the window anyway. A manager
  // without the keep-above state may still stack it above others by rules
  // of its own (i3 and sway float it above tiled windows).
  if (!wm.running || wm.supports(Atom(c, "_NET_WM_STATE_ABOVE"))) return nullptr;
  return "brvintro: the window manager offers no keep-above state (_NET_WM_STATE_ABOVE); it stacks the "
         "window by its own rules\n";
}

void BringForward(QWidget* window, const ActivationHint& hint) {
  if (!window) return;
  window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
  window->show();
  window->raise();
  const bool wayland = QGuiApplication::platformName() == QLatin1String("wayland");
  if (!(wayland && ActivateWithToken(window, hint.activationToken))) {
    window->activateWindow();
    ActivateWithStartupId(window, hint.startupId);
  }
  // The desktop may refuse: the window goes on as it is, and the user is told why.
  const bool noToken = wayland && hint.activationToken.empty();
  QTimer::singleShot(kRefusalCheckMs, window, [window, noToken] {
    if (window->isActiveWindow()) {
      qCDebug(lcDesktop, "the desktop brought the window forward");
      return;
    }
    std::fputs(noToken ? "brvintro: the desktop did not bring the window forward (the second start had no "
                         "activation token)\n"
                       : "brvintro: the desktop did not bring the window forward\n",
               stderr);
  });
}

}  // namespace brv
